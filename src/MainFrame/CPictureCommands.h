#pragma once

// The commands that act on the pictures and catalogue folders the user selected in the browser, the
// thumbnail list or the viewer: favourites (20), tags (21), undoing every edit (22), opening a picture
// outside the program (23-25), albums (27, 28), the desktop wallpaper (31), deletion with its confirmation
// (32), rotating or auto-fixing several pictures (34-36) and deleting folders (37). They run on the GUI
// thread inside CCmdManager::runCommand, whose handlers install() registers, and answer 0. The current
// frame is the parent of every box and dialog they open; one they need but lack is a soft assertion that
// ends the command.

#include <QString>

#include <functional>

class QDialog;

class CPictureCommands
{
public:
    // Registers the handlers of the commands above with the command manager.
    static void install();

    // Runs the modal dialogs these commands open (the add-tags dialog, the deletion window); exec()
    // unless a test replaces it (an empty function restores exec()).
    using FDialogRunner = std::function<int(QDialog& dialog)>;
    static void setDialogRunner(FDialogRunner fnRunner);
    // Whether Shift is held as command 32 starts (then nothing goes to the trash); the keyboard unless a
    // test replaces it.
    static void setShiftTest(std::function<bool()> fnShiftHeld);
    // Sets the desktop background (g_setWallpaper) unless a test replaces it.
    static void setWallpaperSetter(std::function<bool(const QString& strFile, int nStyle)> fnSetter);

    // Command 32 deletes through the progress window from this many pictures on, directly below.
    static constexpr int c_nWindowedImages = 1000;
    // Command 37 removes through the progress window from this many pictures on, directly below.
    static constexpr int c_nWindowedFolderImages = 20;

private:
    static int toggleFavourite(void* pData);
    static int addTags(void* pData);
    static int undoAll(void* pData);
    static int openDefault(void* pData);
    static int openWith(void* pData);
    static int showInFileManager(void* pData);
    static int createAlbum(void* pData);
    static int editAlbum(void* pData);
    static int setWallpaper(void* pData);
    static int deleteImages(bool bChecked, void* pData);
    static int filterMany(int nCmd, void* pData);
    static int deleteFolders(void* pData);
};
