#pragma once

namespace quenlix {

// The unit of the x column. None writes the wavelengths without an x label: what a table gets
// when no unit was chosen.
enum class XUnit {
    None,
    Wavelength,  // nm
    Wavenumber,  // absolute wavenumber, 1/cm
    RamanShift,  // shift from the laser line, 1/cm
};

}  // namespace quenlix
