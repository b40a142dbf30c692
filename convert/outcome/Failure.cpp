/*
 * Holds the German wording of the failures in one place, split into a message and, for the two
 * divisions by zero, a cause. The full reason joins both parts, while the error box's text takes
 * the message alone, so the two can't drift apart. A separate switch tells arithmetic faults from
 * file failures.
 */
#include "outcome/Failure.h"

namespace quenlix {

namespace {

struct FailureWords {
    const char* message;
    const char* cause;  // nullptr where the message says it all
};

FailureWords wordsOf(Failure failure) {
    constexpr const char* kDivisionByZero = "Gleitkommadivision durch Null";
    switch (failure) {
        case Failure::InputNotFound:
            return {"Datei nicht gefunden", nullptr};
        case Failure::InputNotReadable:
            return {"Datei kann nicht gelesen werden", nullptr};
        case Failure::OutputNotCreatable:
            return {"Ausgabedatei kann nicht angelegt werden", nullptr};
        case Failure::OutputNotWritable:
            return {"Ausgabedatei kann nicht geschrieben werden", nullptr};
        case Failure::WrongFormat:
            return {"Falsches Dateiformat", nullptr};
        case Failure::DivisionByZeroLaserLine:
            return {kDivisionByZero, "Laserlinie 0 nm"};
        case Failure::DivisionByZeroNoCalibration:
            return {kDivisionByZero, "keine Wellenlängenkalibrierung"};
        case Failure::Overflow:
            return {"Gleitkommaüberlauf", nullptr};
        case Failure::Invalid:
            return {"Ungültige Gleitkommaoperation", nullptr};
    }
    // Reached only by a value outside the named enumerators, since each of those returns above;
    // failureText and faultMessage then give an empty string.
    return {"", nullptr};
}

}  // namespace

std::string failureText(Failure failure) {
    const FailureWords words = wordsOf(failure);
    if (words.cause == nullptr) {
        return words.message;
    }
    return std::string(words.message) + " (" + words.cause + ")";
}

bool isFloatingPointFault(Failure failure) {
    // A new enumerator has to be placed here and given its words in wordsOf; with no default
    // label, a compiler's switch warning can point to either gap.
    switch (failure) {
        case Failure::DivisionByZeroLaserLine:
        case Failure::DivisionByZeroNoCalibration:
        case Failure::Overflow:
        case Failure::Invalid:
            return true;
        case Failure::InputNotFound:
        case Failure::InputNotReadable:
        case Failure::OutputNotCreatable:
        case Failure::OutputNotWritable:
        case Failure::WrongFormat:
            return false;
    }
    return false;  // not a named kind
}

std::string faultMessage(Failure failure) {
    return wordsOf(failure).message;
}

}  // namespace quenlix
