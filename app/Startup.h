#pragma once

#include <memory>

#include "TForm1.h"
#include "UserDialogs.h"

namespace quenlix {

// The application's name ("Quenlix"): the taskbar text and the caption of the error box; also
// the organisation for the settings and the desktop entry the window belongs to; and Qt's German
// texts for its standard buttons and dialogs.
void setUpApplication();

// Loads and installs Qt's German translation of its own texts (qtbase_de.qm from Qt's
// translations folder) once; false when it is not there.
bool installGermanQtTexts();

// Form1, the main window, with its settings loaded and its start-up caption.
std::unique_ptr<TForm1> createMainWindow(std::unique_ptr<UserDialogs> dialogs);

}  // namespace quenlix
