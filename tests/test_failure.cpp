#include <gtest/gtest.h>

#include "outcome/Failure.h"

using namespace quenlix;

// Every failure's wording, as users see it in the summary, on the console and in the error box;
// everywhere else the tests compare failure kinds.
TEST(Failure, EveryKindHasItsText) {
    const struct {
        Failure failure;
        const char* text;
        const char* errorBox;  // nullptr: not a floating-point fault, never in the error box
    } cases[] = {
        {Failure::InputNotFound, "Datei nicht gefunden", nullptr},
        {Failure::InputNotReadable, "Datei kann nicht gelesen werden", nullptr},
        {Failure::OutputNotCreatable, "Ausgabedatei kann nicht angelegt werden", nullptr},
        {Failure::OutputNotWritable, "Ausgabedatei kann nicht geschrieben werden", nullptr},
        {Failure::WrongFormat, "Falsches Dateiformat", nullptr},
        {Failure::DivisionByZeroLaserLine, "Gleitkommadivision durch Null (Laserlinie 0 nm)",
         "Gleitkommadivision durch Null"},
        {Failure::DivisionByZeroNoCalibration,
         "Gleitkommadivision durch Null (keine Wellenlängenkalibrierung)",
         "Gleitkommadivision durch Null"},
        {Failure::Overflow, "Gleitkommaüberlauf", "Gleitkommaüberlauf"},
        {Failure::Invalid, "Ungültige Gleitkommaoperation", "Ungültige Gleitkommaoperation"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureText(c.failure), c.text);
        EXPECT_EQ(isFloatingPointFault(c.failure), c.errorBox != nullptr) << c.text;
        if (c.errorBox != nullptr) {
            EXPECT_EQ(faultMessage(c.failure), c.errorBox);
        }
    }
}
