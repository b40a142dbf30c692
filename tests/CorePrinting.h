/*
 * Stream operators for units and failures, placed in the types' own namespace so that
 * argument-dependent lookup finds them.
 */
#pragma once

#include <ostream>

#include "axis/XUnit.h"
#include "outcome/Failure.h"

namespace quenlix {

// Test messages name units and failures rather than their numbers.
inline std::ostream& operator<<(std::ostream& out, XUnit unit) {
    switch (unit) {
        case XUnit::None:
            return out << "no unit";
        case XUnit::Wavelength:
            return out << "wavelength";
        case XUnit::Wavenumber:
            return out << "wavenumber";
        case XUnit::RamanShift:
            return out << "Raman shift";
    }
    // Reached by a value that no case names, such as a number cast to the enum: 9 prints as "unit
    // 9".
    return out << "unit " << static_cast<int>(unit);
}

inline std::ostream& operator<<(std::ostream& out, Failure failure) {
    return out << failureText(failure);
}

}  // namespace quenlix
