#pragma once

#include <string>

namespace quenlix {

// What the window offers to show a batch on: the window itself, or whatever stands in for it (a
// test's recording, the hand-over to the window's thread). Texts are UTF-8.
class WindowSurface {
  public:
    virtual ~WindowSurface() = default;

    virtual void setStatus(const std::string& text) = 0;
    // 0..100
    virtual void setProgress(int percent) = 0;
    // Redraw the whole window at once without taking user input; clears a drawn notice.
    virtual void repaintNow() = 0;
    // A modal box with one OK button and no icon.
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // Text drawn onto the window's own surface at client position (x, y), beneath the controls,
    // until the next repaintNow().
    virtual void drawNotice(int x, int y, const std::string& text) = 0;
    // The application's standard error box (caption "Quenlix", stop icon, OK) for a fault
    // that failed one entry; see errorBoxText() for the final period.
    virtual void showError(const std::string& message) = 0;
    // Adds `path` (8-bit text, as the core gives paths) to the end of the window's list of
    // files, as Add does: a file a watch of a folder converted.
    virtual void appendEntry(const std::string& path) = 0;
};

}  // namespace quenlix
