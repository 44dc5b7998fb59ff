#pragma once
// The application notification between the main window and its child windows, as a plain call.

namespace elx {

// A child window that answers the main window's notifications (answer 0: not handled).
class IChildNotify {
 public:
  virtual ~IChildNotify() = default;
  virtual int Notify(int code, const void* sender) = 0;
  // The window pops up its command menu on kOpenCommandMenu (the main window's "Chromatogram
  // related commands" tool button is enabled while such a window is active).
  virtual bool HasCommandMenu() const { return false; }
};

// Codes the main window hands on to its children: is an acquisition already running (6003), and
// the file-object requests before edit, edit form OK, accepted and edited in browser.
inline constexpr int kAcquisitionRunning = 6003;
// Which clipboard commands the child can carry out now: answer bits cut, copy, paste.
inline constexpr int kClipboardCommands = 5451;
enum : int { kCanCut = 1, kCanCopy = 2, kCanPaste = 4 };
// Pop up the window's command menu (posted by the "Chromatogram related commands" tool button).
inline constexpr int kOpenCommandMenu = 5452;
inline constexpr int kForwardedCodes[] = {kAcquisitionRunning, 7305, 7306, 7307, 7311};

}  // namespace elx
