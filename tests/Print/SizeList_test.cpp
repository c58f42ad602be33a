// The list of print sizes: the rows of a fresh start and of a saved value, the bytes it saves, user sizes
// added and refused, the printer's limit greying rows out, the inline editor and its save (also too large),
// deleting a user size, the rows' look, and saved values that are garbage.

#include <QDataStream>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "CAnimatedButtons.h"
#include "CCmdManager.h"
#include "Print/CImageSizes_ListView.h"
#include "support/GuiFixtures.h"
#include "support/WidgetGrab.h"

using namespace tz::test;
using PRINT::CImageSizes_ListView;

namespace
{
// Drives a size list widget through its public calls and its inline editor, then compares rows,
// selection, announced sizes and saved bytes with fixed values. make() builds the list over a byte
// stream with a spy already attached, so sizes announced during init() are recorded too. Message
// boxes never open: a runner installed in SetUp() records each one and returns m_eAnswer, so a
// test must set the answer before the click that asks. Sizes are in millimetres in the data and in
// whole centimetres in the row texts and the editor.
struct SBox
{
    QMessageBox::Icon eIcon;
    QString strTitle;
    QString strText;
    QMessageBox::StandardButtons buttons;
    // NoButton when the box names no default button, as in the too-large warning.
    QMessageBox::StandardButton eDefault;
};

// Owns the list under test and the records of what it did. A test may call make() again: the old
// list is destroyed and the spy starts from empty, but m_lstBoxes keeps growing through the whole
// test.
class SizeListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here ends SetUp() before the runner is installed, and GoogleTest then skips
        // the test body but still runs TearDown().
        ASSERT_TRUE(prepareSettingsServices());
        CCmdManager::setMessageBoxRunner(
            [this](QMessageBox& box)
            {
                // The values are copied out because the box belongs to the caller and may be gone
                // when the test looks. Their order must match the fields of SBox, which is filled
                // by position.
                m_lstBoxes.append({box.icon(), box.windowTitle(), box.text(), box.standardButtons(),
                                   box.standardButton(box.defaultButton())});
                // Handed back as the result of the box, in place of a user's click.
                return int(m_eAnswer);
            });
    }
    void TearDown() override
    {
        // The runner captured this fixture, so it has to be removed before the fixture is
        // destroyed; otherwise a later box would call into a dead object.
        CCmdManager::setMessageBoxRunner({});
        m_pList.reset();
    }

    // A list made over the saved bytes, shown at the left pane's size.
    CImageSizes_ListView* make(const QByteArray& saved = QByteArray(), bool bShow = true)
    {
        m_pList = std::make_unique<CImageSizes_ListView>();
        m_pList->resize(189, 420);
        // Attached before init(), because restoring the selection already announces a size: a
        // fresh start is expected to give exactly one, 90 x 130. Attached later, the spy would
        // miss it.
        m_pSpy = std::make_unique<QSignalSpy>(m_pList.get(), &CImageSizes_ListView::signal_sizeChanged);
        QDataStream stream(saved);
        // The version must agree with the one used in sizes() and saved(), so that all three speak
        // the same format.
        stream.setVersion(QDataStream::Qt_4_5);
        m_pList->init(stream);
        if (bShow)
        {
            m_pList->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_pList.get()));
        }
        return m_pList.get();
    }
    // Builds a saved value by hand: a 32-bit count, then width and height for each size,
    // big-endian as QDataStream writes by default. The first size is the choice and the rest are
    // the user sizes, so a user size that is also chosen has to be given twice.
    static QByteArray sizes(const QList<QSize>& lst)
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_5);
        stream << quint32(lst.size());
        for (const QSize& size : lst)
            stream << qint32(size.width()) << qint32(size.height());
        return bytes;
    }
    QByteArray saved() const
    {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_5);
        m_pList->writeSettings(stream);
        return bytes;
    }
    QStringList texts() const
    {
        QStringList lst;
        for (int i = 0; i < m_pList->count(); ++i)
            lst << m_pList->item(i)->text();
        return lst;
    }
    // Empty unless exactly one row is selected, so a comparison with a row text also checks that
    // the selection is single.
    QString selectedText() const
    {
        const QList<QListWidgetItem*> lst = m_pList->selectedItems();
        return lst.size() == 1 ? lst.first()->text() : QString();
    }
    // The first exact match from the top. Two different sizes can share one text, such as 90 x 130
    // and 95 x 135, and then the upper row is returned.
    QListWidgetItem* row(const QString& strText) const
    {
        const QList<QListWidgetItem*> lst = m_pList->findItems(strText, Qt::MatchExactly);
        return lst.isEmpty() ? nullptr : lst.first();
    }
    // Every size signalled since the last make(), oldest first.
    QList<QSize> announced() const
    {
        QList<QSize> lst;
        for (const QList<QVariant>& args : *m_pSpy)
            lst << args.at(0).toSize();
        return lst;
    }
    // A null item counts as disabled, so expecting a row to be enabled also fails cleanly when the
    // row is not in the list.
    static bool enabled(QListWidgetItem* pItem) { return pItem && (pItem->flags() & Qt::ItemIsEnabled); }
    // Null while no editor is open. The pointer is looked up afresh on each call because the
    // editor comes and goes with the selection.
    QSpinBox* box(const char* szName) const
    {
        return m_pList->editor() ? m_pList->editor()->findChild<QSpinBox*>(QLatin1String(szName)) : nullptr;
    }
    QPushButton* saveButton() const
    {
        return m_pList->editor() ? m_pList->editor()->findChild<QPushButton*>(QStringLiteral("pushButton_save"))
                                 : nullptr;
    }
    // The row that defines a size is the last one, and selecting it opens the editor. Events are
    // run so that any queued work is done before a test looks for the spin boxes.
    void openEditor()
    {
        m_pList->item(m_pList->count() - 1)->setSelected(true);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<CImageSizes_ListView> m_pList;
    std::unique_ptr<QSignalSpy> m_pSpy;
    QList<SBox> m_lstBoxes;
    QMessageBox::StandardButton m_eAnswer = QMessageBox::Ok;
};

// The sign between the numbers is the Cyrillic letter U+0445, not a Latin x. Typing the Latin
// letter in an expected text would look the same and fail every comparison.
const QStringList c_lstFixed{QStringLiteral("5 х 8 см"),   QStringLiteral("9 х 13 см"),  QStringLiteral("10 х 15 см"),
                             QStringLiteral("13 х 18 см"), QStringLiteral("20 х 25 см"), QStringLiteral("20 х 30 см"),
                             QStringLiteral("30 х 40 см")};
const QString c_strWhole = QStringLiteral("На весь лист");
const QString c_strDefiner = QStringLiteral("Указать свой размер ...");

TEST_F(SizeListTest, AFreshStartListsTheFixedRowsAndAnnouncesNineByThirteen)
{
    make();
    EXPECT_EQ(texts(), (c_lstFixed + QStringList{c_strWhole, c_strDefiner}));
    // In "5 х 8 см" the sign stands at index 2, after the digit and a space.
    EXPECT_EQ(QString(QChar(0x0445)), texts()[0].mid(2, 1));
    EXPECT_EQ(selectedText(), QStringLiteral("9 х 13 см"));
    EXPECT_EQ(announced(), (QList<QSize>{QSize(90, 130)}));
    // One size and no user sizes: count 1, then 0x5a = 90 and 0x82 = 130.
    EXPECT_EQ(saved().toHex(), QByteArray("000000010000005a00000082"));
}

TEST_F(SizeListTest, TheSavedValueStartsWithTheChoiceAndHoldsTheUserSizes)
{
    make();
    ASSERT_EQ(m_pList->_addUserDefined(QSize(150, 210), false), 0);
    row(c_strWhole)->setSelected(true);
    // The whole sheet has no size of its own and is announced as width 0, height -1.
    EXPECT_EQ(announced().last(), QSize(0, -1));
    // currentSize() still gives the last real size, although the whole sheet is selected and
    // announced.
    EXPECT_EQ(m_pList->currentSize(), QSize(90, 130));
    const QByteArray bytes = saved();
    // Count 2, then the choice 0 and -1, then the user size 0x96 = 150 by 0xd2 = 210.
    EXPECT_EQ(bytes.toHex(), QByteArray("0000000200000000ffffffff00000096000000d2"));

    make(bytes);
    // The whole-sheet choice is written but does not come back: the next start selects 9 х 13,
    // while the user size is restored.
    EXPECT_EQ(selectedText(), QStringLiteral("9 х 13 см"));
    EXPECT_EQ(texts(), (c_lstFixed + QStringList{QStringLiteral("15 х 21 см"), c_strWhole, c_strDefiner}));
}

TEST_F(SizeListTest, ASavedChoiceAndUserSizesComeBack)
{
    // The first size is the choice. Of the two that follow, 90 x 130 equals a fixed row and gets
    // no second row, so one user row is expected.
    make(sizes({QSize(200, 300), QSize(150, 210), QSize(90, 130)}));
    EXPECT_EQ(selectedText(), QStringLiteral("20 х 30 см"));
    EXPECT_EQ(texts(), (c_lstFixed + QStringList{QStringLiteral("15 х 21 см"), c_strWhole, c_strDefiner}));
    EXPECT_EQ(announced(), (QList<QSize>{QSize(200, 300)}));

    // The result tells the cases apart: -1 for an invalid size, 1 for one already in the list, 0
    // for one that was added.
    EXPECT_EQ(m_pList->_addUserDefined(QSize(), false), -1);
    EXPECT_EQ(m_pList->_addUserDefined(QSize(150, 210), true), 1);
    // Duplicates are judged in millimetres, not by text. 95 x 135 is new, yet its text drops the
    // halves and reads 9 х 13, the same as a fixed row, which is why the type is checked as well.
    EXPECT_EQ(m_pList->_addUserDefined(QSize(95, 135), false), 0);
    EXPECT_EQ(texts()[7], QStringLiteral("15 х 21 см"));
    EXPECT_EQ(texts()[8], QStringLiteral("9 х 13 см"));
    EXPECT_EQ(m_pList->item(8)->data(CImageSizes_ListView::ROLE_TYPE).toInt(), CImageSizes_ListView::TYPE_USER_SIZE);
    // Before the printer's area is known every user size is greyed out.
    EXPECT_FALSE(enabled(m_pList->item(7)));
}

TEST_F(SizeListTest, APrinterLimitGreysOutWhatDoesNotFitAndSaysSoOnce)
{
    make(sizes({QSize(200, 300), QSize(150, 210), QSize(250, 350)}));
    // Both sides must fit, and an equal side still does: 200 x 250 stays enabled under 200 x 287,
    // while 200 x 300 fails on its height alone. The saved choice was 200 x 300, so the selection
    // has to move to the whole sheet.
    m_pList->setSizeLimit(QSize(200, 287));
    EXPECT_FALSE(enabled(row(QStringLiteral("20 х 30 см"))));
    EXPECT_FALSE(enabled(row(QStringLiteral("30 х 40 см"))));
    EXPECT_FALSE(enabled(row(QStringLiteral("25 х 35 см"))));
    EXPECT_TRUE(enabled(row(QStringLiteral("15 х 21 см"))));
    EXPECT_TRUE(enabled(row(QStringLiteral("20 х 25 см"))));
    EXPECT_EQ(selectedText(), c_strWhole);
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].eIcon, QMessageBox::Information);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Внимание"));
    EXPECT_EQ(m_lstBoxes[0].strText,
              QStringLiteral("Выбранные настройки бумаги для принтера не позволяют распечатать выбранный размер "
                             "фотографий, поэтому текущий размер фотографий был изменен."));
    EXPECT_EQ(announced().last(), QSize(0, -1));

    // A limit that keeps the selection shows nothing.
    row(QStringLiteral("15 х 21 см"))->setSelected(true);
    m_pList->setSizeLimit(QSize(200, 287));
    EXPECT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(selectedText(), QStringLiteral("15 х 21 см"));
}

TEST_F(SizeListTest, TheEditorDefinesAndSavesASize)
{
    make();
    m_pList->setSizeLimit(QSize(200, 287));
    // Taken before the editor opens, to show that selecting the last row announces nothing by
    // itself.
    const int nAnnounced = int(m_pSpy->count());
    openEditor();
    ASSERT_NE(m_pList->editor(), nullptr);
    EXPECT_EQ(m_pList->editor()->height(), 67);
    EXPECT_EQ(m_pSpy->count(), nAnnounced);
    ASSERT_NE(box("spinBox_width"), nullptr);
    // The editor starts from the current size, 90 x 130 mm, shown in centimetres.
    EXPECT_EQ(box("spinBox_width")->value(), 9);
    EXPECT_EQ(box("spinBox_height")->value(), 13);
    EXPECT_EQ(box("spinBox_width")->minimum(), 1);
    EXPECT_EQ(box("spinBox_width")->maximum(), 120);
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Сохранить"));

    box("spinBox_width")->setValue(12);
    box("spinBox_height")->setValue(17);
    // An edit is written to the row at once, in millimetres, before anything is saved: 12 and 17
    // become 120 x 170.
    EXPECT_EQ(m_pList->item(m_pList->count() - 1)->data(CImageSizes_ListView::ROLE_SIZE).toSize(), QSize(120, 170));
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_lstBoxes.isEmpty());
    EXPECT_EQ(selectedText(), QStringLiteral("12 х 17 см"));
    EXPECT_EQ(m_pList->editor(), nullptr);
    EXPECT_EQ(announced().last(), QSize(120, 170));
    // New user sizes go after the seven fixed rows, at index 7, and before the whole-sheet row.
    EXPECT_EQ(texts().indexOf(QStringLiteral("12 х 17 см")), 7);
}

TEST_F(SizeListTest, ATooLargeEditedSizeAsksAndCancelKeepsEditing)
{
    make();
    m_pList->setSizeLimit(QSize(200, 287));
    openEditor();
    // 250 x 300 mm exceeds the limit on both sides, so saving has to ask first.
    box("spinBox_width")->setValue(25);
    box("spinBox_height")->setValue(30);
    m_eAnswer = QMessageBox::Cancel;
    saveButton()->click();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].eIcon, QMessageBox::Warning);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Внимание"));
    // The limit is shown in whole centimetres with the rest dropped: 287 mm reads as 28.
    EXPECT_EQ(m_lstBoxes[0].strText,
              QStringLiteral("Максимальный размер отпечатков для заданного размера бумаги в настройках принтера 20 "
                             "на 28 см. Для сохранения указанного размера отпечатков и выбора подходящего размера их "
                             "списка нажмите «Сохранить», для возвращения к редактированию, нажмите «Отмена»."));
    EXPECT_EQ(m_lstBoxes[0].buttons, QMessageBox::Save | QMessageBox::Cancel);
    EXPECT_EQ(m_lstBoxes[0].eDefault, QMessageBox::NoButton);
    EXPECT_NE(m_pList->editor(), nullptr);
    // Seven fixed rows and the two special ones: cancelling added nothing.
    EXPECT_EQ(m_pList->count(), 9);

    m_eAnswer = QMessageBox::Save;
    saveButton()->click();
    QCoreApplication::processEvents();
    // Save adds the size even though it cannot be printed. Its row is greyed out and the whole
    // sheet is selected instead.
    EXPECT_EQ(m_pList->count(), 10);
    EXPECT_FALSE(enabled(row(QStringLiteral("25 х 30 см"))));
    EXPECT_EQ(selectedText(), c_strWhole);
    EXPECT_EQ(m_pList->editor(), nullptr);

    // A size above 99 cm shows as it is when the editor opens again over it.
    m_pList->setSizeLimit(QSize(2000, 2000));
    // The limit was raised first, so that 1100 x 400 fits and can become the size the editor
    // starts from.
    ASSERT_EQ(m_pList->_addUserDefined(QSize(1100, 400), true), 0);
    openEditor();
    EXPECT_EQ(box("spinBox_width")->value(), 110);
    EXPECT_EQ(box("spinBox_height")->value(), 40);
}

TEST_F(SizeListTest, DeletingAUserSizeAsksAndHandsTheSelectionUp)
{
    // The first 150 x 210 is the choice and the second its user row, which gives 7 + 2 + 2 = 11
    // rows with the selection on a user size.
    make(sizes({QSize(150, 210), QSize(150, 210), QSize(120, 170)}));
    m_pList->setSizeLimit(QSize(200, 287));
    QListWidgetItem* pRow = row(QStringLiteral("15 х 21 см"));
    ASSERT_TRUE(pRow && pRow->isSelected());
    auto* pButton = qobject_cast<CFadeButton*>(pRow->data(CImageSizes_ListView::ROLE_DELETE_BUTTON).value<QWidget*>());
    ASSERT_NE(pButton, nullptr);
    const QRect rcRow = m_pList->visualItemRect(pRow);
    // The button is 9 x 9, starts 18 pixels left of the row's right edge and is centred in its
    // height.
    EXPECT_EQ(pButton->geometry(), QRect(rcRow.right() - 18, rcRow.top() + (rcRow.height() - 9) / 2, 9, 9));
    EXPECT_EQ(pButton->idleOpacity(), 0.5);

    m_eAnswer = QMessageBox::No;
    pButton->click();
    ASSERT_EQ(m_lstBoxes.size(), 1);
    EXPECT_EQ(m_lstBoxes[0].strTitle, QStringLiteral("Удаление"));
    EXPECT_EQ(m_lstBoxes[0].strText, QStringLiteral("Вы действительно хотите удалить выбранный размер ?"));
    EXPECT_EQ(m_lstBoxes[0].eDefault, QMessageBox::Yes);
    // Answering No leaves the row in place.
    EXPECT_EQ(m_pList->count(), 11);

    m_eAnswer = QMessageBox::Yes;
    pButton->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_pList->count(), 10);
    // The rows just above are greyed out by the limit: the nearest one that fits takes the selection.
    EXPECT_EQ(selectedText(), QStringLiteral("20 х 25 см"));
    EXPECT_EQ(texts().last(), c_strDefiner);
    // The choice is now 0xc8 = 200 by 0xfa = 250, the row that took the selection, followed by the
    // remaining user size, 120 x 170.
    EXPECT_EQ(saved().toHex(),
              QByteArray("00000002") + QByteArray("000000c8000000fa") + QByteArray("00000078000000aa"));

    // Without a limit in the way the row just above takes it.
    m_pList->setSizeLimit(QSize(2000, 2000));
    // With the first user size gone this row stands at index 7, directly below 30 х 40. m_eAnswer
    // is still Yes, so one click deletes it.
    QListWidgetItem* pOther = row(QStringLiteral("12 х 17 см"));
    pOther->setSelected(true);
    qobject_cast<CFadeButton*>(pOther->data(CImageSizes_ListView::ROLE_DELETE_BUTTON).value<QWidget*>())->click();
    EXPECT_EQ(selectedText(), QStringLiteral("30 х 40 см"));
}

TEST_F(SizeListTest, RowsHaveTheirSizesAndColours)
{
    make(sizes({QSize(150, 210), QSize(150, 210)}));
    m_pList->setSizeLimit(QSize(200, 287));
    const QFontMetrics metrics(QFont(QStringLiteral("Arial"), 8));
    QStyleOptionViewItem option;
    const QModelIndex fixed = m_pList->model()->index(0, 0);
    // The hint is the text width in the list's font plus a margin: 20 pixels for a fixed row, 49
    // for a user row.
    EXPECT_EQ(m_pList->item_sizeHint(option, fixed), QSize(metrics.horizontalAdvance(c_lstFixed[0]) + 20, 20));
    const QModelIndex user = m_pList->model()->index(7, 0);
    EXPECT_EQ(m_pList->item_sizeHint(option, user),
              QSize(metrics.horizontalAdvance(QStringLiteral("15 х 21 см")) + 49, 20));
    // With one user size the rows are 0 to 6 fixed, 7 user, 8 whole sheet and 9 the defining row,
    // which is as high as the editor.
    EXPECT_EQ(m_pList->item_sizeHint(option, m_pList->model()->index(9, 0)).height(), 67);

    const QImage shot = m_pList->viewport()->grab().toImage();
    const QRect rcSelected = m_pList->visualItemRect(m_pList->item(7));
    // Sampled 3 pixels from the left edge to read the band rather than the text.
    EXPECT_EQ(shot.pixelColor(rcSelected.left() + 3, rcSelected.center().y()), QColor(153, 153, 153));
    // Another row is not banded unless hovered.
    const QRect rcOther = m_pList->visualItemRect(m_pList->item(0));
    EXPECT_NE(shot.pixelColor(rcOther.left() + 3, rcOther.center().y()), QColor(153, 153, 153));

    // The event is sent to the list, not to its viewport, so the point is mapped into the list's
    // coordinates.
    QHoverEvent hover(QEvent::HoverMove, QPointF(m_pList->viewport()->mapTo(m_pList.get(), rcOther.center())),
                      QPointF(), QPointF(-1, -1));
    QCoreApplication::sendEvent(m_pList.get(), &hover);
    const QImage hovered = m_pList->viewport()->grab().toImage();
    EXPECT_EQ(hovered.pixelColor(rcOther.left() + 3, rcOther.center().y()), QColor(224, 224, 224));
}

TEST_F(SizeListTest, GarbageSavedValuesGiveTheFixedRows)
{
    // Three bytes short, the value still holds the whole first size, but the height of the second
    // is incomplete. The choice survives and the user size is dropped.
    QByteArray cut = sizes({QSize(200, 300), QSize(150, 210)});
    cut.chop(3);
    QByteArray huge;
    {
        QDataStream stream(&huge, QIODevice::WriteOnly);
        // The count claims 2147483648 sizes while two follow, so reading has to stop at the end of
        // the data and not trust the count.
        stream << quint32(0x80000000u) << qint32(200) << qint32(300) << qint32(150) << qint32(210);
    }
    for (const QByteArray& bytes : {QByteArray("garbage, not sizes"), QByteArray::fromHex("ffffffff"), cut, huge})
    {
        SCOPED_TRACE(bytes.toHex().toStdString());
        // Not shown, since nothing here depends on a window.
        make(bytes, false);
        EXPECT_EQ(texts().mid(0, 7), c_lstFixed);
        EXPECT_EQ(texts().last(), c_strDefiner);
        if (bytes == cut || bytes == huge)
            EXPECT_EQ(selectedText(), QStringLiteral("20 х 30 см"));
        else
            EXPECT_EQ(selectedText(), QStringLiteral("9 х 13 см"));
        // The user size read before the end is kept.
        EXPECT_EQ(m_pList->count(), bytes == huge ? 10 : 9);
    }
}

TEST_F(SizeListTest, GrabbedWithTwoUserSizesAHoveredRowAndTheEditor)
{
    if (grabFolder().isEmpty())
        GTEST_SKIP() << "TZ_GRAB_DIR is not set";
    // One user size fits the limit and the other, 250 x 350, is greyed out, so the picture has
    // both looks. It is made for viewing; no pixels are compared here.
    make(sizes({QSize(90, 130), QSize(150, 210), QSize(250, 350)}));
    m_pList->setSizeLimit(QSize(200, 287));
    const QRect rcHover = m_pList->visualItemRect(m_pList->item(3));
    QHoverEvent hover(QEvent::HoverMove, QPointF(m_pList->viewport()->mapTo(m_pList.get(), rcHover.center())),
                      QPointF(), QPointF(-1, -1));
    QCoreApplication::sendEvent(m_pList.get(), &hover);
    openEditor();
    grabWidget(m_pList.get(), QStringLiteral("print_sizes"));
}
} // namespace
