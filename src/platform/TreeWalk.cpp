/*
 * Searches a tree depth first by recursion over open directory descriptors. Each level reads its
 * folder to the end, offering files to the two callbacks and collecting subfolder names, then
 * descends into those. One path buffer is shared by all levels, and the first accepted file ends
 * every level.
 */
#include "platform/TreeWalk.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform
{
namespace
{
struct SWalk
{
    const std::function<bool(QByteArrayView)>& fnName;
    const std::function<bool(const QString&)>& fnFile;
    const std::atomic<bool>* pbStop;

    // Relaxed order is enough: the flag carries no other data with it.
    bool stopped() const { return pbStop && pbStop->load(std::memory_order_relaxed); }

    // Walks the open folder (taking over the descriptor); baPath is its path with a trailing "/".
    bool walk(int nFolder, QByteArray& baPath)
    {
        DIR* pDir = ::fdopendir(nFolder);
        if (!pDir)
        {
            ::close(nFolder);
            return false;
        }
        std::vector<QByteArray> vecFolders;
        bool bFound = false;
        while (!bFound)
        {
            if (stopped())
                break;
            const dirent* pEntry = ::readdir(pDir);
            if (!pEntry)
                break;
            const char* szName = pEntry->d_name;
            if (szName[0] == '.')
                continue;
            unsigned char nType = pEntry->d_type;
            // Some file systems leave the type out, so it is asked for here, without following a
            // link. What is neither folder nor regular file stays DT_UNKNOWN and is ignored below.
            if (nType == DT_UNKNOWN)
            {
                struct stat st;
                if (::fstatat(::dirfd(pDir), szName, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                nType = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (nType == DT_DIR)
                vecFolders.emplace_back(szName);
            else if (nType == DT_REG && fnName(QByteArrayView(szName)))
                bFound = fnFile(QFile::decodeName(baPath + szName));
        }
        const int nFd = ::dirfd(pDir);
        // Files of a folder first, then its folders, as the drive's own listing would show them.
        for (const QByteArray& baFolder : vecFolders)
        {
            if (bFound || stopped())
                break;
            // Opened relative to the parent's descriptor, so pDir must stay open until the loop
            // ends. O_NOFOLLOW refuses a folder swapped for a link since it was listed.
            const int nChild = ::openat(nFd, baFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (nChild < 0)
                continue;
            const qsizetype nLength = baPath.size();
            baPath += baFolder;
            baPath += '/';
            bFound = walk(nChild, baPath);
            // Restores the parent's path for the next sibling: "/m/" grows to "/m/a/" and is cut
            // back to 3 bytes.
            baPath.truncate(nLength);
        }
        ::closedir(pDir);
        return bFound;
    }
};
} // namespace

bool findFileInTree(const QString& strRoot, const std::function<bool(QByteArrayView baName)>& fnName,
                    const std::function<bool(const QString& strPath)>& fnFile, const std::atomic<bool>* pbStop)
{
    QByteArray baPath = QFile::encodeName(strRoot);
    if (baPath.isEmpty())
        return false;
    // No O_NOFOLLOW here: the root itself may be a link to a folder.
    const int nRoot = ::open(baPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (nRoot < 0)
        return false;
    if (!baPath.endsWith('/'))
        baPath += '/';
    SWalk walk{fnName, fnFile, pbStop};
    return walk.walk(nRoot, baPath);
}
} // namespace platform
