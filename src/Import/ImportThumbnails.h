#pragma once

// The import shows a thumbnail at every percent step, and decoding a camera picture for it costs several
// times what copying the file does. Which steps change the percent is known before the loop starts, so
// their files are decoded ahead, on threads of their own, while the loop copies and catalogues; the loop
// takes each result when it reaches the step. A step that was not planned decodes on the loop's thread.

#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Image/CFIBitmap.h"
#include "tools/TIfaceContainer.h"

// The box the progress window shows a picture in; a new picture's catalogue thumbnail is that picture.
inline const QSize c_importThumbnailBox(113, 120);

class CImportThumbnails
{
public:
    // lstPaths[i] names the file whose thumbnail step i will show, empty where none is planned.
    explicit CImportThumbnails(const QStringList& lstPaths);
    // Stops the decoders after the file in hand and waits for them.
    ~CImportThumbnails();
    CImportThumbnails(const CImportThumbnails&) = delete;
    CImportThumbnails& operator=(const CImportThumbnails&) = delete;

    // The thumbnail of step nIndex: the planned decode (waited for), else strPath decoded now; empty when
    // the file does not decode. Steps are taken in ascending order; what lies before nIndex is dropped.
    TIfaceContainer<CFIBitmap> take(int nIndex, const QString& strPath);

    // Whether steps i and i - 1 of a loop over nCount entries show different percentages (step 0 always does).
    static bool changesPercent(int nIndex, int nCount);

private:
    enum SLOT_STATE
    {
        SS_NONE,    // nothing planned, or taken
        SS_WAITING, // planned, not begun
        SS_RUNNING,
        SS_DONE,
    };
    struct SSlot
    {
        QString strPath;
        SLOT_STATE eState = SS_NONE;
        TIfaceContainer<CFIBitmap> bitmap;
    };

    void decodeLoop();
    TIfaceContainer<CFIBitmap> decode(const QString& strPath) const;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SSlot> m_vSlots;
    int m_nNext = 0;     // the first slot no decoder has looked at
    int m_nConsumed = 0; // the loop's step: decoders run at most c_nAhead planned slots beyond it
    bool m_bStop = false;
    std::vector<std::thread> m_vThreads;
};
