/*
 * Offers the programs that handle a file's type and starts the chosen one on it. openWith() drives
 * it all: the constructor collects the entries through entriesFor() and readEntry(), the runner or
 * exec() shows the dialog, and the selected row picks the entry that commandLine() turns into a
 * program and its arguments. An Exec= value is decoded in three stages whose order matters:
 * unescapeValue() undoes the string escapes, splitExec() cuts the words and removes the quoting,
 * and commandLine() expands the field codes word by word.
 */
#include "platform/OpenWithDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/DesktopEntries.h"
#include "platform/DesktopLaunch.h"

namespace
{
COpenWithDialog::FRunner g_fnRunner; // GUI thread only

// The string escapes of a desktop-entry value: \s \n \t \r \\.
QString unescapeValue(const QString& strValue)
{
    QString strOut;
    for (int i = 0; i < strValue.size(); ++i)
    {
        const QChar c = strValue[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == strValue.size())
        {
            strOut += c;
            continue;
        }
        const QChar next = strValue[++i];
        switch (next.unicode())
        {
        case 's':
            strOut += QLatin1Char(' ');
            break;
        case 'n':
            strOut += QLatin1Char('\n');
            break;
        case 't':
            strOut += QLatin1Char('\t');
            break;
        case 'r':
            strOut += QLatin1Char('\r');
            break;
        default: // "\\" and the Exec quoting's own escapes stay for the next level
            // An unknown escape keeps its backslash: \" stays \" for splitExec() to resolve, while
            // \\$ becomes \$, which inside quotes ends up as a plain $.
            if (next != QLatin1Char('\\'))
                strOut += QLatin1Char('\\');
            strOut += next;
            break;
        }
    }
    return strOut;
}

// The words of an Exec= line: blanks separate them outside double quotes; inside, a backslash takes the
// next of " ` $ \ literally. Empty when a quote is left open.
bool splitExec(const QString& strExec, QStringList& lstWords)
{
    QString strWord;
    // Kept apart from strWord being empty, so that a bare "" still counts as a word and yields an
    // empty argument.
    bool bInWord = false;
    bool bInQuote = false;
    for (int i = 0; i < strExec.size(); ++i)
    {
        const QChar c = strExec[i];
        if (bInQuote)
        {
            // Before any other character, or at the end of the line, the backslash falls through
            // to the last branch and stays in the word.
            if (c == QLatin1Char('\\') && i + 1 < strExec.size() && QStringLiteral("\"`$\\").contains(strExec[i + 1]))
                strWord += strExec[++i];
            else if (c == QLatin1Char('"'))
                bInQuote = false;
            else
                strWord += c;
        }
        else if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
        {
            if (bInWord)
                lstWords << strWord;
            strWord.clear();
            bInWord = false;
        }
        else if (c == QLatin1Char('"'))
        {
            // A quote does not end the word before it: a"b c"d gives the single word ab cd.
            bInQuote = true;
            bInWord = true;
        }
        else
        {
            strWord += c;
            bInWord = true;
        }
    }
    if (bInQuote)
        return false;
    if (bInWord)
        lstWords << strWord;
    return true;
}

// The file of an entry id, found the way the desktop finds it ("kde-foo.desktop" may be kde/foo.desktop).
QString entryPathOf(const QString& strId)
{
    // The user's own data directory comes before the system ones, and the first match wins, so a
    // user's copy of an entry overrides the installed one.
    for (const QString& strData : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
    {
        const QString strDir = QDir::cleanPath(strData + QStringLiteral("/applications"));
        QDirIterator it(strDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
        {
            const QString strPath = it.next();
            // The comparison runs from file to id because an id cannot be turned back into a path:
            // a "-" in it may stand for a "/" or for itself.
            if (QDir(strDir).relativeFilePath(strPath).replace(QLatin1Char('/'), QLatin1Char('-')) == strId)
                return strPath;
        }
    }
    return QString();
}
} // namespace

COpenWithDialog::COpenWithDialog(const QString& strFile, QWidget* pParent)
    : QDialog(pParent), m_strFile(strFile), m_lstEntries(entriesFor(strFile))
{
    setWindowTitle(QStringLiteral("Открыть с помощью"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* pLayout = new QVBoxLayout(this);
    m_pLabel = new QLabel(this);
    m_pLabel->setWordWrap(true);
    pLayout->addWidget(m_pLabel);
    m_pList = new QListWidget(this);
    m_pList->setIconSize(QSize(24, 24));
    pLayout->addWidget(m_pList);
    auto* pButtons = new QDialogButtonBox(this);
    m_pOpen = pButtons->addButton(QStringLiteral("Открыть"), QDialogButtonBox::AcceptRole);
    pButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    const QString strName = QFileInfo(strFile).fileName();
    if (m_lstEntries.isEmpty())
        m_pLabel->setText(QStringLiteral("Нет программ, открывающих файлы этого типа (\"%1\").").arg(strName));
    else
        m_pLabel->setText(QStringLiteral("Выберите программу, чтобы открыть файл \"%1\":").arg(strName));
    // Items are added in the order of m_lstEntries, so a list row is also the index of its entry;
    // openWith() relies on this, and sorting the list would start the wrong program.
    for (const SOpenWithEntry& entry : m_lstEntries)
    {
        // Icon= holds either an absolute file path or a name to look up in the icon theme.
        QIcon icon = QFileInfo(entry.strIcon).isAbsolute() ? QIcon(entry.strIcon) : QIcon::fromTheme(entry.strIcon);
        auto* pItem = new QListWidgetItem(icon, entry.strName.isEmpty() ? entry.strId : entry.strName, m_pList);
        pItem->setToolTip(entry.strId);
    }
    if (!m_lstEntries.isEmpty())
        m_pList->setCurrentRow(0);
    m_pOpen->setEnabled(!m_lstEntries.isEmpty());
    resize(380, 320);
}

int COpenWithDialog::currentRow() const
{
    return m_pList->currentRow();
}

void COpenWithDialog::setCurrentRow(int nRow)
{
    m_pList->setCurrentRow(nRow);
}

void COpenWithDialog::setRunner(FRunner fnRunner)
{
    g_fnRunner = std::move(fnRunner);
}

bool COpenWithDialog::openWith(QWidget* pParent, const QString& strFile)
{
    if (strFile.isEmpty())
        return false;
    COpenWithDialog dialog(strFile, pParent);
    const int nResult = g_fnRunner ? g_fnRunner(dialog) : dialog.exec();
    const int nRow = dialog.currentRow();
    // The row is checked as well as the result, since a runner may accept with nothing selected.
    if (nResult != QDialog::Accepted || nRow < 0 || nRow >= dialog.entries().size())
        return false;
    const QStringList lstArgv = commandLine(dialog.entries().at(nRow), strFile);
    if (lstArgv.isEmpty())
        return false;
    // The first word is the program, the rest its arguments; the file's own folder is passed along
    // as an absolute path.
    return platform::startProgram(lstArgv.first(), lstArgv.mid(1), QFileInfo(strFile).absolutePath());
}

QList<SOpenWithEntry> COpenWithDialog::entriesFor(const QString& strFile)
{
    QList<SOpenWithEntry> lst;
    const QString strMime = QMimeDatabase().mimeTypeForFile(strFile).name();
    for (const QString& strId : CDesktopEntries::handlersOf(strMime, QString()))
    {
        const SOpenWithEntry entry = readEntry(strId, entryPathOf(strId));
        // An entry without a command could not be started, so it is not offered.
        if (!entry.strExec.isEmpty())
            lst << entry;
    }
    return lst;
}

SOpenWithEntry COpenWithDialog::readEntry(const QString& strId, const QString& strEntryPath)
{
    QHash<QString, QString> hash = CDesktopEntries::readMainGroup(strEntryPath);
    // Unescaping covers every value here, so the fields taken below must not be unescaped again.
    for (QString& strValue : hash)
        strValue = unescapeValue(strValue);
    SOpenWithEntry entry;
    entry.strId = strId;
    entry.strEntryPath = strEntryPath;
    // From the most specific key to the plain one; a missing or empty name moves on to the next.
    for (const char* szKey : {"Name[ru_RU]", "Name[ru]", "Name"})
    {
        entry.strName = hash.value(QLatin1String(szKey));
        if (!entry.strName.isEmpty())
            break;
    }
    entry.strIcon = hash.value(QStringLiteral("Icon"));
    entry.strExec = hash.value(QStringLiteral("Exec"));
    return entry;
}

QStringList COpenWithDialog::commandLine(const SOpenWithEntry& entry, const QString& strFile)
{
    QStringList lstWords;
    if (!splitExec(entry.strExec, lstWords) || lstWords.isEmpty())
        return QStringList();
    const QString strPath = QFileInfo(strFile).absoluteFilePath();
    const QString strUrl = QUrl::fromLocalFile(strPath).toString(QUrl::FullyEncoded);
    bool bFileGiven = false;
    QStringList lstArgv;
    // Codes are expanded only after the line has been split, so blanks or quotes in the file name
    // cannot cut an argument. With /tmp/my file.txt, "viewer --open %f" gives three: viewer,
    // --open and /tmp/my file.txt.
    for (const QString& strWord : lstWords)
    {
        // A lone %i makes two arguments or none, which the character loop below cannot do, as it
        // builds one argument per word; inside a longer word %i expands to nothing.
        if (strWord == QLatin1String("%i"))
        {
            if (!entry.strIcon.isEmpty())
                lstArgv << QStringLiteral("--icon") << entry.strIcon;
            continue;
        }
        QString strArg;
        bool bHadCode = false;
        for (int i = 0; i < strWord.size(); ++i)
        {
            // A percent sign that ends the word has no code after it and is taken literally.
            if (strWord[i] != QLatin1Char('%') || i + 1 == strWord.size())
            {
                strArg += strWord[i];
                continue;
            }
            const QChar code = strWord[++i];
            bHadCode = true;
            switch (code.unicode())
            {
            case '%':
                strArg += QLatin1Char('%');
                break;
            case 'f':
            // The list forms %F and %U get the same single file as %f and %u.
            case 'F':
                strArg += strPath;
                bFileGiven = true;
                break;
            case 'u':
            case 'U':
                strArg += strUrl;
                bFileGiven = true;
                break;
            case 'c':
                strArg += entry.strName;
                break;
            case 'k':
                strArg += entry.strEntryPath;
                break;
            default: // %d %D %n %N %v %m and unknown codes expand to nothing
                break;
            }
        }
        // A word that was only a vanished code is no argument at all.
        if (strArg.isEmpty() && bHadCode)
            continue;
        // An argument that is empty without any code, written as "" in the line, is kept.
        lstArgv << strArg;
    }
    // A line of nothing but vanished codes, such as "%d", leaves no program to start. This has to
    // be tested before the path is appended, or the file itself would become the program.
    if (lstArgv.isEmpty())
        return QStringList();
    if (!bFileGiven)
        lstArgv << strPath;
    return lstArgv;
}
