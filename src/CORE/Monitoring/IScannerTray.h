#pragma once

// What the background scanner tells the notification-area icon: whether a scan runs, and that the user
// should be told once that pictures are being looked for. The tray icon implements it and hands itself to
// the watcher (CMonitoring::setTray); without one the scanner tells nobody. Called from the scanner thread
// and the GUI thread: an implementation passes the calls on to the GUI thread itself.

class IScannerTray
{
public:
    virtual ~IScannerTray() = default;

    // True when a scan starts or resumes, false when it pauses or ends.
    virtual void setScanning(bool bScanning) = 0;
    // Shows the hint "Идет поиск фотографий..." (once per installation, the tray remembers it).
    virtual void showScannerHint() = 0;
};
