#pragma once

#include <ostream>

#include "XUnit.h"

namespace quenlix {

// Test messages name the unit rather than its number.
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
    return out << "unit " << static_cast<int>(unit);
}

}  // namespace quenlix
