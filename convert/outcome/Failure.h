#pragma once

#include <string>

namespace quenlix {

// Why an entry produced no table: every way a conversion can fail, for the batch's outcomes,
// the window's boxes and notices and the console's lines.
enum class Failure {
    InputNotFound,
    InputNotReadable,  // there, but the user may not read it
    OutputNotCreatable,
    OutputNotWritable,
    WrongFormat,
    // Floating-point faults of the x column, each with what in the file caused it.
    DivisionByZeroLaserLine,      // a Raman shift from a laser line of 0 nm
    DivisionByZeroNoCalibration,  // a wavenumber of a wavelength of 0 nm
    Overflow,
    Invalid,
};

// The reason as the summary and the console give it: "Datei nicht gefunden",
// "Gleitkommadivision durch Null (Laserlinie 0 nm)", ...
std::string failureText(Failure failure);

// A fault of the floating-point arithmetic, shown in the standard error box as it happens.
bool isFloatingPointFault(Failure failure);

// The fault's own message, without its cause: the text of the error box.
std::string faultMessage(Failure failure);

}  // namespace quenlix
