/*
 * Turns a command number into a new filter object. One constant table holds a row per command with
 * the flags, form, display name, one integer argument and a small creation function. createFilter
 * finds the row by a linear search, calls its function with the argument and then asserts that the
 * new object reports the same flags and name as the row. A new filter therefore needs a row whose
 * function has the common signature and whose flags agree with the class. The same flags, asked of
 * the filter itself, decide how CImageProcessor runs it.
 */
#include "CImageFilterProvider.h"

#include "Creative/CAquaFilter.h"
#include "Creative/CCartoonFilter.h"
#include "Creative/CDesaturateFilter.h"
#include "Creative/CFrameMaker.h"
#include "Creative/CGranularityFilter.h"
#include "Creative/COldPictureFilter.h"
#include "Creative/CSepiaFilter.h"
#include "Creative/CSharpFilter.h"
#include "Creative/CSoftFocusFilter.h"
#include "Creative/CTextFilter.h"
#include "Creative/CTexturizeFilter.h"
#include "Creative/CWatermarkFilter.h"
#include "Creative/CWatermarkFilter2.h"
#include "ImageCorrection/CColorCorrection.h"
#include "ImageCorrection/CCropImage.h"
#include "ImageCorrection/CImageCorrectionFilter.h"
#include "ImageCorrection/CNoiseReducer.h"
#include "ImageCorrection/CPerspectiveImage.h"
#include "ImageCorrection/CRedEyeRemover.h"
#include "ImageCorrection/CResizeImage.h"
#include "ImageCorrection/CRotateImage.h"
#include "tools/CLogger.h"

namespace
{
// Like the other creation functions here, it leaves the filter without a parent. The row's
// argument is -1 and has no use for this class.
CAbstractImageFilter* createColorCorrection(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CColorCorrection(id, nullptr);
}

// Serves commands 1000 and 1003, which share a class and differ in form and argument: 1000 gives
// ":/FiltersUI/autofix.ui" and no preset, 1003 gives ":/FiltersUI/color_correction.ui" and
// paramDensityGamma = 1.
CAbstractImageFilter* createImageCorrection(QLM::CMD_IDS id, int nArgument)
{
    // The creation function is passed only the id and the argument, so the form name has to be
    // looked up again. Through createFilter the row is known to exist; the null test covers a
    // direct call with an id outside the table.
    const CImageFilterProvider::SFilterRow* pRow = CImageFilterProvider::row(id);
    auto* pFilter = new CImageCorrectionFilter(
        id, QStringLiteral(":/FiltersUI/") + QString::fromLatin1(pRow ? pRow->pForm : ""), nullptr);
    // The editor's panel starts with the shadows correction asked for; its set-up keeps it in step with the
    // sliders.
    if (nArgument >= 0)
        pFilter->changeParam(QStringLiteral("paramDensityGamma"), QVariant(nArgument));
    return pFilter;
}

// Command 1001 has no panel, so CImageProcessor::prepareFilter reports it ready to apply at once.
CAbstractImageFilter* createAutoCorrection(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CAutoImageCorrection(id, nullptr);
}

// The argument is the angle: 90 for command 1006, 270 for 1007. The rows set bGeometry, so the
// processor gives the filter a fresh bitmap for the result instead of writing over the source.
CAbstractImageFilter* createRotation(QLM::CMD_IDS id, int nArgument)
{
    return new CRotateImage(nArgument, id, nullptr);
}

// Same angles as createRotation, 90 for 1029 and 270 for 1030, but these rows also set bFile: the
// processor then passes null bitmaps and an empty rectangle, and the filter has only its picture
// list and item index to go by.
CAbstractImageFilter* createLosslessRotation(QLM::CMD_IDS id, int nArgument)
{
    return new CLossLessRotateImage(nArgument, id, nullptr);
}

CAbstractImageFilter* createAqua(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CAquaFilter(id, nullptr);
}

CAbstractImageFilter* createDesaturate(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CDesaturateFilter(id, nullptr);
}

// The creative filters that take only the command number.
template <class TFilter>
CAbstractImageFilter* createCreative(QLM::CMD_IDS id, int /*nArgument*/)
{
    // TFilter must be constructible from (id, nullptr). A class whose constructor takes a mode or
    // an angle first needs a function of its own, as createSoftFocus shows.
    return new TFilter(id, nullptr);
}

// The mode comes from the command's row: 0 colour (1026), 1 black and white (1027).
CAbstractImageFilter* createSoftFocus(QLM::CMD_IDS id, int nArgument)
{
    return new CSoftFocusFilter(nArgument, id, nullptr);
}

CAbstractImageFilter* createNoiseReducer(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CNoiseReducer(id, nullptr);
}

// Crop, perspective and resize have bGeometry set and bTiles clear: the whole picture is handed
// over in one call.
CAbstractImageFilter* createCrop(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CCropImage(id, nullptr);
}

CAbstractImageFilter* createPerspective(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CPerspectiveImage(id, nullptr);
}

// Neither tileable nor changing the geometry: the processor passes the full picture as one
// rectangle, yet still writes over the item's own bitmap while reading from a clone.
CAbstractImageFilter* createRedEye(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CRedEyeRemover(id, nullptr);
}

CAbstractImageFilter* createResize(QLM::CMD_IDS id, int /*nArgument*/)
{
    return new CResizeImage(id, nullptr);
}

using SRow = CImageFilterProvider::SFilterRow;

// Commands 1002, 1024, 1025 and 1028 have no filter. A row without a constructor names a class that is not
// part of the program yet: its command answers null like those.
const QList<SRow> g_lstRows = {
    {QLM::CMD_IDS(1000), "CImageCorrectionFilter", -1, "autofix.ui", true, true, false, false, "Световая коррекция",
     &createImageCorrection},
    {QLM::CMD_IDS(1001), "CAutoImageCorrection", -1, "", false, true, false, false, "Колвант", &createAutoCorrection},
    {QLM::CMD_IDS(1003), "CImageCorrectionFilter", 1, "color_correction.ui", true, true, false, false,
     "Световая коррекция", &createImageCorrection},
    {QLM::CMD_IDS(1004), "CColorCorrection", -1, "color_tone.ui", true, true, false, false, "Цветовой тон",
     &createColorCorrection},
    {QLM::CMD_IDS(1005), "CResizeImage", -1, "resize.ui", true, false, true, false, "Размер", &createResize},
    {QLM::CMD_IDS(1006), "CRotateImage", 90, "", false, false, true, false, "поворот", &createRotation},
    {QLM::CMD_IDS(1007), "CRotateImage", 270, "", false, false, true, false, "поворот", &createRotation},
    {QLM::CMD_IDS(1008), "CNoiseReducer", -1, "nr.ui", true, true, false, false, "Подавление шума", &createNoiseReducer},
    {QLM::CMD_IDS(1009), "CCropImage", -1, "crop.ui", true, false, true, false, "Кадрирование", &createCrop},
    {QLM::CMD_IDS(1010), "CPerspectiveImage", -1, "persp.ui", true, false, true, false, "Перспектива", &createPerspective},
    {QLM::CMD_IDS(1011), "CRedEyeRemover", -1, "redeye.ui", true, false, false, false, "Устранение красных глаз",
     &createRedEye},
    {QLM::CMD_IDS(1012), "CAquaFilter", -1, "", false, true, false, false, "Акварель", &createAqua},
    {QLM::CMD_IDS(1013), "CCartoonFilter", -1, "sketch.ui", true, true, false, false, "Скетч", &createCreative<CCartoonFilter>},
    {QLM::CMD_IDS(1014), "CDesaturateFilter", -1, "", false, true, false, false, "Обесцвечивание", &createDesaturate},
    {QLM::CMD_IDS(1015), "CSepiaFilter", -1, "", false, true, false, false, "Сепия", &createCreative<CSepiaFilter>},
    {QLM::CMD_IDS(1016), "CSharpFilter", -1, "sharp.ui", true, true, false, false, "Резкость", &createCreative<CSharpFilter>},
    {QLM::CMD_IDS(1017), "CGranularityFilter", -1, "", false, true, false, false, "фильтр", &createCreative<CGranularityFilter>},
    {QLM::CMD_IDS(1018), "COldPictureFilter", -1, "oldphoto.ui", true, true, false, false, "Старое фото", &createCreative<COldPictureFilter>},
    {QLM::CMD_IDS(1019), "CWatermarkFilter", -1, "watermark.ui", true, false, false, false, "ватермарк", &createCreative<CWatermarkFilter>},
    {QLM::CMD_IDS(1020), "CWatermarkFilter2", -1, "watermark2.ui", true, false, false, false, "Водяной знак", &createCreative<CWatermarkFilter2>},
    {QLM::CMD_IDS(1021), "CTexturizeFilter", -1, "texturize.ui", true, false, false, false, "Текстуры", &createCreative<CTexturizeFilter>},
    {QLM::CMD_IDS(1022), "CTextFilter", -1, "textfilter.ui", true, false, false, false, "Текст", &createCreative<CTextFilter>},
    {QLM::CMD_IDS(1023), "CFrameMaker", -1, "frames.ui", true, false, false, false, "Рамки", &createCreative<CFrameMaker>},
    {QLM::CMD_IDS(1026), "CSoftFocusFilter", 0, "softfocus.ui", true, true, false, false, "Мягкий фокус", &createSoftFocus},
    {QLM::CMD_IDS(1027), "CSoftFocusFilter", 1, "bwfocus.ui", true, true, false, false, "Черно-белый фокус", &createSoftFocus},
    {QLM::CMD_IDS(1029), "CLossLessRotateImage", 90, "", false, false, true, true, "Поворот", &createLosslessRotation},
    {QLM::CMD_IDS(1030), "CLossLessRotateImage", 270, "", false, false, true, true, "Поворот", &createLosslessRotation},
};
} // namespace

// The list is constant, so the reference and the pointers from row() stay valid while the program
// runs. It is filled during static initialisation, so static initialisers in other source files
// must not rely on it.
const QList<CImageFilterProvider::SFilterRow>& CImageFilterProvider::rows()
{
    return g_lstRows;
}

// The ids in the table are unique; if one were repeated, the first row would win.
const CImageFilterProvider::SFilterRow* CImageFilterProvider::row(QLM::CMD_IDS id)
{
    for (const SRow& r : g_lstRows)
        if (r.eId == id)
            return &r;
    return nullptr;
}

CAbstractImageFilter* CImageFilterProvider::createFilter(QLM::CMD_IDS id)
{
    const SRow* pRow = row(id);
    // Command 1002, for instance, has no row and ends here, so a caller has to test the result
    // before using it.
    if (!pRow || !pRow->fnCreate)
        return nullptr;
    // For command 1007 this amounts to createRotation(1007, 270).
    CAbstractImageFilter* pFilter = pRow->fnCreate(id, pRow->nArgument);
    // A class that answers otherwise than its command's row is a fault of that class.
    ASSERT(pFilter && pFilter->hasGUI() == pRow->bPanel && pFilter->isTileable() == pRow->bTiles &&
           pFilter->changesGeometry() == pRow->bGeometry && pFilter->worksOnFile() == pRow->bFile &&
           pFilter->name() == QString::fromUtf8(pRow->pName));
    return pFilter;
}
