#pragma once

// "Open with": the programs whose desktop entries declare the file's type, offered in a small dialog of
// ours; the chosen one is started on the file with the field codes of its Exec= line expanded into
// argv, so the file name reaches the program as one argument whatever characters it holds. GUI thread.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

// One desktop entry that handles a type.
struct SOpenWithEntry
{
    QString strId;        // "org.gnome.eog.desktop"
    QString strEntryPath; // the .desktop file
    QString strName;      // Name[ru] when the entry has it, else Name
    QString strIcon;      // Icon=, may be empty
    QString strExec;      // Exec=, string escapes resolved
};

class COpenWithDialog : public QDialog
{
    Q_OBJECT

public:
    // Lists the handlers of the file's type.
    explicit COpenWithDialog(const QString& strFile, QWidget* pParent = nullptr);

    const QList<SOpenWithEntry>& entries() const { return m_lstEntries; }
    // The highlighted entry's row, -1 when none.
    int currentRow() const;
    void setCurrentRow(int nRow);

    // Runs the dialog over the file and starts the chosen program; false when the user cancelled, no
    // program handles the type or the program could not be started.
    static bool openWith(QWidget* pParent, const QString& strFile);
    // Runs the dialog modally and answers its result; exec() unless a test replaces it (an empty function
    // restores exec()).
    using FRunner = std::function<int(COpenWithDialog& dialog)>;
    static void setRunner(FRunner fnRunner);

    // The desktop entries that declare the file's MIME type, in the desktop's search order.
    static QList<SOpenWithEntry> entriesFor(const QString& strFile);
    // Reads one entry file; an entry without Exec= gives an empty strExec.
    static SOpenWithEntry readEntry(const QString& strId, const QString& strEntryPath);
    // The program and its arguments for the entry's Exec= line with the file: %f %F %u %U the file (path or
    // URL), %i "--icon" and the icon, %c the name, %k the entry's path, %% a percent sign; the deprecated
    // codes vanish. A line naming no file gets the path as its last argument. Empty for an empty line or an
    // unterminated quote.
    static QStringList commandLine(const SOpenWithEntry& entry, const QString& strFile);

private:
    QString m_strFile;
    QList<SOpenWithEntry> m_lstEntries;
    QLabel* m_pLabel = nullptr;
    QListWidget* m_pList = nullptr;
    QPushButton* m_pOpen = nullptr;
};
