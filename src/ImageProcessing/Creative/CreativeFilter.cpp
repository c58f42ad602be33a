/*
 * Checks the bitmaps and rectangle handed to a filter, logs failures, and opens the colour and
 * file dialogs for the panels. Each dialog call first tries a replaceable function kept in a
 * function-local static and falls back to Qt's own dialog while that function is empty. The
 * setters replace these functions without a lock, so they must run on the same thread as the
 * dialogs.
 */
#include "Creative/CreativeFilter.h"

#include <QColorDialog>
#include <QFileDialog>

#include "Image/CFIBitmap.h"
#include "tools/CLogger.h"

namespace
{
// The stored row's length in 32-bit words, padding included (CFIBitmap::pitch counts the pixels only).
int rowWords(const CFIBitmap* pBitmap)
{
    return int(FreeImage_GetPitch(pBitmap->fiBitmap()) / 4);
}

FColourChooser& colourChooser()
{
    // Built on first use, so a chooser set during static initialisation never meets an
    // unconstructed object.
    static FColourChooser s_fnChooser;
    return s_fnChooser;
}

FFileChooser& fileChooser()
{
    static FFileChooser s_fnChooser;
    return s_fnChooser;
}
} // namespace

QLM::RESULTS g_checkFilterArguments(CFIBitmap* pSource, CFIBitmap* pDestination, const QRect& rect,
                                    const char* file, int nLine, const char* function)
{
    QLM::RESULTS eResult = QLM::REZ_OK;
    // The order matters: null and empty bitmaps are ruled out before the later branches read
    // depth, pitch and width from them.
    if (!pSource || !pDestination || pSource->isEmpty() || pDestination->isEmpty())
        eResult = REZ_FILTER_BAD_ARGUMENT;
    else if (pSource->bpp() != 32 || pDestination->bpp() != 32)
        eResult = REZ_FILTER_BAD_FORMAT;
    else if (rowWords(pSource) != pSource->width() || rowWords(pDestination) != pDestination->width())
        eResult = REZ_FILTER_BAD_FORMAT;
    else if (!pSource->contains(rect) || !pDestination->contains(rect))
        eResult = REZ_FILTER_BAD_ARGUMENT;
    // Only the log line depends on the level; the caller gets the same code either way.
    if (eResult != QLM::REZ_OK && g_logLevel > 0)
        CLogger(1, file, nLine, function).print("ASSERT(0) == 0");
    return eResult;
}

void g_logFilterException(const char* szWhere, const char* szWhat)
{
    LOG(1, "%s: %s", szWhere, szWhat);
}

QColor g_chooseColour(const QColor& initial, QWidget* pParent)
{
    if (colourChooser())
        return colourChooser()(initial, pParent);
    return QColorDialog::getColor(initial, pParent);
}

QString g_chooseOpenFile(QWidget* pParent, const QString& strCaption, const QString& strFolder,
                         const QString& strFilter)
{
    if (fileChooser())
        return fileChooser()(pParent, strCaption, strFolder, strFilter);
    return QFileDialog::getOpenFileName(pParent, strCaption, strFolder, strFilter);
}

void g_setColourChooser(FColourChooser fnChooser)
{
    colourChooser() = std::move(fnChooser);
}

void g_setFileChooser(FFileChooser fnChooser)
{
    fileChooser() = std::move(fnChooser);
}
