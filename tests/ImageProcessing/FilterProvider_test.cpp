// The filter factory: commands without a filter answer null, and each filter it makes is new, parentless,
// of the command's class and argument, and answers the command's name, form and flags.

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <gtest/gtest.h>

#include "CImageFilterProvider.h"
#include "support/UndoFixtures.h"

namespace
{
// The commands and what they are built with, as the editor's commands are defined.
struct SExpectedRow
{
    // The number is cast to QLM::CMD_IDS for each call, and the same number must come back from
    // the filter's cmdId().
    int nId;
    const char* pClass;
    // Compared with the argument in the provider's own row, not read from the filter. It is what
    // tells commands of one class apart: 1006 and 1007 are both CRotateImage, with 90 and 270.
    int nArgument;
    // A file name below ":/FiltersUI/"; an empty string means that uiFile() must answer null.
    const char* pForm;
    // Compared in this order with hasGUI(), isTileable(), changesGeometry() and worksOnFile().
    bool bPanel, bTiles, bGeometry, bFile;
    const char* pName;
};

// The gaps at 1002, 1024, 1025 and 1028 are the ids that the null test below lists. A command that
// gains a filter needs a row here and must leave that list, or one of the two tests fails.
const SExpectedRow g_aExpected[] = {
    {1000, "CImageCorrectionFilter", -1, "autofix.ui", true, true, false, false, "Световая коррекция"},
    {1001, "CAutoImageCorrection", -1, "", false, true, false, false, "Колвант"},
    {1003, "CImageCorrectionFilter", 1, "color_correction.ui", true, true, false, false, "Световая коррекция"},
    {1004, "CColorCorrection", -1, "color_tone.ui", true, true, false, false, "Цветовой тон"},
    {1005, "CResizeImage", -1, "resize.ui", true, false, true, false, "Размер"},
    {1006, "CRotateImage", 90, "", false, false, true, false, "поворот"},
    {1007, "CRotateImage", 270, "", false, false, true, false, "поворот"},
    {1008, "CNoiseReducer", -1, "nr.ui", true, true, false, false, "Подавление шума"},
    {1009, "CCropImage", -1, "crop.ui", true, false, true, false, "Кадрирование"},
    {1010, "CPerspectiveImage", -1, "persp.ui", true, false, true, false, "Перспектива"},
    {1011, "CRedEyeRemover", -1, "redeye.ui", true, false, false, false, "Устранение красных глаз"},
    {1012, "CAquaFilter", -1, "", false, true, false, false, "Акварель"},
    {1013, "CCartoonFilter", -1, "sketch.ui", true, true, false, false, "Скетч"},
    {1014, "CDesaturateFilter", -1, "", false, true, false, false, "Обесцвечивание"},
    {1015, "CSepiaFilter", -1, "", false, true, false, false, "Сепия"},
    {1016, "CSharpFilter", -1, "sharp.ui", true, true, false, false, "Резкость"},
    {1017, "CGranularityFilter", -1, "", false, true, false, false, "фильтр"},
    {1018, "COldPictureFilter", -1, "oldphoto.ui", true, true, false, false, "Старое фото"},
    {1019, "CWatermarkFilter", -1, "watermark.ui", true, false, false, false, "ватермарк"},
    {1020, "CWatermarkFilter2", -1, "watermark2.ui", true, false, false, false, "Водяной знак"},
    {1021, "CTexturizeFilter", -1, "texturize.ui", true, false, false, false, "Текстуры"},
    {1022, "CTextFilter", -1, "textfilter.ui", true, false, false, false, "Текст"},
    {1023, "CFrameMaker", -1, "frames.ui", true, false, false, false, "Рамки"},
    {1026, "CSoftFocusFilter", 0, "softfocus.ui", true, true, false, false, "Мягкий фокус"},
    {1027, "CSoftFocusFilter", 1, "bwfocus.ui", true, true, false, false, "Черно-белый фокус"},
    {1029, "CLossLessRotateImage", 90, "", false, false, true, true, "Поворот"},
    {1030, "CLossLessRotateImage", 270, "", false, false, true, true, "Поворот"},
};

// Null for an id without a row, which the caller takes to mean that no filter may be made for it.
const SExpectedRow* expected(int nId)
{
    for (const SExpectedRow& row : g_aExpected)
        if (row.nId == nId)
            return &row;
    return nullptr;
}

void pumpDeferredDeletes()
{
    // Objects released with deleteLater() go only when such events are delivered, and no event
    // loop runs here. The null receiver covers every object of the calling thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(FilterProvider, CommandsWithoutAFilterAnswerNull)
{
    CImageFilterProvider& provider = CImageFilterProvider::getInstance();
    // The gaps inside the range, its neighbours 999 and 1031, and two values far from it.
    for (const int nId : {999, 1002, 1024, 1025, 1028, 1031, 0, -1})
    {
        EXPECT_EQ(provider.createFilter(QLM::CMD_IDS(nId)), nullptr) << nId;
        EXPECT_EQ(CImageFilterProvider::row(QLM::CMD_IDS(nId)), nullptr) << nId;
    }
}

TEST(FilterProvider, EveryFilterItMakesAnswersItsRow)
{
    ASSERT_TRUE(tz::test::prepareUndoServices());
    CImageFilterProvider& provider = CImageFilterProvider::getInstance();
    int nMade = 0;
    // Walks the whole id range instead of the table, so that a filter made for an id without a row
    // is noticed too.
    for (int nId = 1000; nId <= 1030; ++nId)
    {
        SCOPED_TRACE(nId);
        const SExpectedRow* pWanted = expected(nId);
        // With false the container takes over the reference that createFilter() hands out and adds
        // none; the count of 2 checked below depends on that.
        TIfaceContainer<CAbstractImageFilter> filter(provider.createFilter(QLM::CMD_IDS(nId)), false);
        if (!pWanted)
        {
            EXPECT_TRUE(filter.isEmpty());
        }
        // An id that yields no filter has nothing further to compare; the count after the loop
        // makes sure that not all ids end here.
        if (filter.isEmpty())
            continue;
        ++nMade;
        // A filter without a row has already failed the check above; stopping here keeps the null
        // row from being read below.
        ASSERT_NE(pWanted, nullptr);
        // The argument of a variant (angle, mode, density gamma) is the row's.
        const CImageFilterProvider::SFilterRow* pRow = CImageFilterProvider::row(QLM::CMD_IDS(nId));
        ASSERT_NE(pRow, nullptr);
        EXPECT_EQ(pRow->nArgument, pWanted->nArgument);
        QObject* pObject = filter->getQObject();
        ASSERT_NE(pObject, nullptr);
        EXPECT_STREQ(pObject->metaObject()->className(), pWanted->pClass);
        // The reference count alone decides the lifetime; a QObject parent would delete the filter
        // on its own.
        EXPECT_EQ(pObject->parent(), nullptr);
        EXPECT_EQ(pObject->thread(), QCoreApplication::instance()->thread());
        EXPECT_EQ(int(filter->cmdId()), nId);
        EXPECT_EQ(filter->ref(), 2) << "the caller's reference and the filter's own";
        EXPECT_EQ(filter->hasGUI(), pWanted->bPanel);
        EXPECT_EQ(filter->isTileable(), pWanted->bTiles);
        EXPECT_EQ(filter->changesGeometry(), pWanted->bGeometry);
        EXPECT_EQ(filter->worksOnFile(), pWanted->bFile);
        EXPECT_EQ(filter->name(), QString::fromUtf8(pWanted->pName));
        auto* pForm = qobject_cast<QFile*>(filter->uiFile());
        // Tests the first character: "" begins with its terminator, so it counts as no form.
        if (!*pWanted->pForm)
        {
            EXPECT_EQ(filter->uiFile(), nullptr);
            continue;
        }
        ASSERT_NE(pForm, nullptr);
        // For "resize.ui" this is ":/FiltersUI/resize.ui". The leading colon marks a Qt resource,
        // so exists() below checks that the form is built into the program.
        EXPECT_EQ(pForm->fileName(), QStringLiteral(":/FiltersUI/") + QString::fromLatin1(pWanted->pForm));
        EXPECT_TRUE(pForm->exists());
    }
    // Without this the loop would also pass if the provider made nothing at all.
    EXPECT_GE(nMade, 1);
    pumpDeferredDeletes();
}

TEST(FilterProvider, TwoCallsMakeTwoIndependentFilters)
{
    CImageFilterProvider& provider = CImageFilterProvider::getInstance();
    TIfaceContainer<CAbstractImageFilter> first(provider.createFilter(QLM::CMD_IDS(1004)), false);
    TIfaceContainer<CAbstractImageFilter> second(provider.createFilter(QLM::CMD_IDS(1004)), false);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first.getIface(), second.getIface());
    // True means that the value changed. The second filter can answer true to the same 40 only if
    // it doesn't share the first one's temperature.
    EXPECT_TRUE(first->changeParam(QStringLiteral("paramTemp"), 40));
    EXPECT_TRUE(second->changeParam(QStringLiteral("paramTemp"), 40)) << "the first one's value is its own";
    // Taken before the release: a QPointer turns null when its object is destroyed, so it can be
    // asked afterwards.
    QPointer<QObject> pFirst = first->getQObject();
    first = nullptr;
    // Runs a deletion that the release only scheduled; the check below would otherwise come too
    // early.
    pumpDeferredDeletes();
    EXPECT_TRUE(pFirst.isNull()) << "freed once the caller lets it go";
    EXPECT_EQ(second->ref(), 2);
}
