#pragma once

namespace quenlix {

// The unit of the x column, held as the index of the window's unit list.
// Any value other than 0, 1 or 2 means "nothing chosen": wavelength values without an x label.
using XUnit = int;

inline constexpr XUnit kUnitNone = -1;
inline constexpr XUnit kUnitWavelength = 0;  // nm
inline constexpr XUnit kUnitWavenumber = 1;  // absolute wavenumber, 1/cm
inline constexpr XUnit kUnitRamanShift = 2;  // shift from the laser line, 1/cm

}  // namespace quenlix
