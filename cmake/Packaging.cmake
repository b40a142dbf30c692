# The Debian package: `cpack -G DEB` in a build configured by scripts/package.sh (Release,
# Debian's build flags, QUENLIX_DEBIAN_PACKAGE=ON).

set(CPACK_PACKAGE_NAME ${QUENLIX_PACKAGE_NAME})
set(CPACK_PACKAGE_VENDOR "${QUENLIX_ORGANIZATION}")
set(CPACK_PACKAGE_CONTACT "${QUENLIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converter of SPE spectrum files into text tables")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenlix turns SPE spectrum files, as written by CCD spectrometer
acquisition software, into tab-separated text tables that spreadsheets
and plotting programs read: one table per file, with the x axis as
wavelength, absolute wavenumber or Raman shift, computed from each
file's calibration.

The package holds the window (quenlix), which also opens SPE files from
the file manager, and the console program quenlix-convert.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quenlix_<version>_<architecture>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENLIX_MAINTAINER}")
# The libraries the programs link come from dpkg-shlibdeps. What it cannot see is named here:
# the window's fonts (its controls are laid out for Arial's metrics) and Qt's German texts for
# its standard dialogs, both data packages that the window loads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-translations-l10n")
# The desktop entry, file type and icon caches are refreshed by the dpkg triggers of
# desktop-file-utils, shared-mime-info and the icon theme; the package needs no scripts.

include(CPack)
