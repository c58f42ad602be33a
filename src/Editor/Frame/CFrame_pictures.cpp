// The editor's picture side: the pictures of its request and the moves between them, undo and redo with
// their notices, the information line and title, and the way back out.

#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStackedWidget>
#include <QWheelEvent>

#include "CCmdManager.h"
#include "ImageProcessing/CImageProcessor.h"
#include "Editor/Frame/CFrame.h"
#include "Editor/Frame/CNotifyWindow.h"
#include "Gui/CGuiTools.h"
#include "Items/CMetaFolder.h"
#include "Undo/CUndoRedo.h"
#include "Viewer/Frame/CFilmStrip.h"
#include "Viewer/Frame/CViewScene.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"
#include "tools/Utils.h"
#include "ui_CEditorFrameClass.h"

namespace EDITOR
{
namespace
{
// Name of a dynamic property on the frame: loadImages sets it from the opening data, and
// slot_runBrowser puts it back to false before the frame closes.
constexpr char c_szSkipRestore[] = "__skipWndRestore";

CCmdManager& bus()
{
    return CCmdManager::getInstance();
}

CUndoRedo& history()
{
    return CUndoRedo::getInstance();
}

// "<prefix>", or "<prefix> \"<name>\"" for a named step.
QString withName(const QString& strPrefix, const QString& strName)
{
    if (strName.isEmpty())
        return strPrefix;
    return strPrefix + QStringLiteral(" \"") + strName + QLatin1Char('"');
}
} // namespace

// ---- Loading and switching ----

bool CFrame::loadImages(const VIEWER::OPEN_DATA* pData)
{
    {
        // A load is refused while a progress dialog is up. The lock covers this test alone and is
        // released with the inner block, so the base's loading below does not run under it.
        QMutexLocker locker(&frameLock());
        if (m_pProgressDialog)
            return false;
    }
    if (!pData)
    {
        ASSERT(pData);
        return false;
    }
    setProperty(c_szSkipRestore, pData->bSkipWndRestore);
    if (!CFrame_Base::loadImages(pData))
        return false;
    m_pui->graphicsView_filmstrip->loadImages(m_stcData.lstImages, m_stcData.nCurrent);
    return true;
}

// The gate for changing the picture. A false from check_changes stops the switch, and the old
// picture's connections are cut after that answer: cut earlier, a refused switch would leave the
// picture on show without slot_undoCatcher.
bool CFrame::_tryReset(ImageItemContainer& img, ImageItemContainer& imgPrev, bool bNow)
{
    if (!imgPrev.isEmpty())
    {
        if (!check_changes(imgPrev, false, true))
            return false;
        g_disconnect(imgPrev.getIface(), nullptr, this, nullptr);
    }
    return CFrame_Base::_tryReset(img, imgPrev, bNow);
}

// Brings the view, labels, buttons and filter over to the new picture. slot_updateLabels also
// connects the new picture's undo signal, in place of the connection that _tryReset cut from the
// old one.
bool CFrame::_resetCurrentImage(ImageItemContainer& img, ImageItemContainer& imgPrev)
{
    m_pui->graphicsView_editor->setupImage(img, nullptr);
    // Switching in a window that has been laid out, the decode starts before the light correction's panel
    // is built; a new window's first picture waits for the layout's last size.
    if (!imgPrev.isEmpty())
        m_pui->graphicsView_editor->requestFittedImageNow();
    slot_updateLabels();
    check_button_states();
    _activateDefaultFilter();
    return true;
}

// Compares by id and takes away without adding: with ids 3, 5, 7 in the frame and 3, 7, 9 in the
// folder, 5 is removed and 9 is not taken in. An empty difference changes nothing, since
// removeImages then returns early.
void CFrame::_onMetaFolderUpdated()
{
    if (m_stcData.flMetaBack.isEmpty())
    {
        ASSERT(!m_stcData.flMetaBack.isEmpty());
        return;
    }
    QSet<quint64> setPresent;
    for (const ImageItemContainer& image : m_stcData.flMetaBack->images(false))
        if (!image.isEmpty())
            setPresent.insert(image->id());
    QList<ImageItemContainer> lstGone;
    for (const ImageItemContainer& image : std::as_const(m_stcData.lstImages))
        if (!image.isEmpty() && !setPresent.contains(image->id()))
            lstGone << image;
    removeImages(lstGone);
}

void CFrame::removeImages(QList<TIfaceContainer<CImageItem>>& lstImages)
{
    bool bRemoved = false;
    for (const ImageItemContainer& image : std::as_const(lstImages))
    {
        if (image.isEmpty())
        {
            ASSERT(!image.isEmpty());
            continue;
        }
        // Runs from the end so that removeAt shifts only entries already looked at, and goes on
        // after a hit so that a picture listed twice loses both entries.
        for (qsizetype i = m_stcData.lstImages.size() - 1; i >= 0; --i)
        {
            const ImageItemContainer& mine = m_stcData.lstImages.at(i);
            if (!mine.isEmpty() && mine->id() == image->id())
            {
                m_stcData.lstImages.removeAt(i);
                bRemoved = true;
            }
        }
    }
    if (!bRemoved)
        return;
    if (m_stcData.lstImages.isEmpty())
    {
        close();
        return;
    }
    // Keeps the index inside the shortened list: with index 4 of five pictures and the last one
    // gone, four remain and qBound(0, 4, 3) gives 3.
    const int nIndex = qBound(0, m_stcData.nCurrent, int(m_stcData.lstImages.size()) - 1);
    // Nothing counts as shown: the picture at the index is new to the base even where the index is not.
    m_stcData.nCurrent = -1;
    slot_showImage(nIndex);
    m_pui->graphicsView_filmstrip->removeImages(lstImages, nIndex);
}

// ---- Navigation ----

void CFrame::wheelEvent(QWheelEvent* pEvent)
{
    if (!pEvent)
    {
        ASSERT(pEvent);
        return;
    }
    // Only the sign counts, so one event moves by one picture however large the delta: -120 calls
    // slot_showNext, 120 slot_showPrev. With Ctrl held the sign chooses the zoom direction
    // instead.
    const int nDelta = pEvent->angleDelta().y();
    if (pEvent->modifiers().testFlag(Qt::ControlModifier))
        m_pui->graphicsView_editor->wheelZoom(nDelta >= 0, true);
    else if (nDelta < 0)
        slot_showNext();
    else
        slot_showPrev();
    pEvent->accept();
}

void CFrame::slot_runBrowser()
{
    setProperty(c_szSkipRestore, false);
    if (!m_stcData.flMetaBack.isEmpty())
    {
        // The command gets the address of a copy, so m_stcData itself is not handed out. Without a
        // folder to go back to, no command is run and the frame just closes.
        VIEWER::OPEN_DATA data = m_stcData;
        bus().runCommand(QLM::CMD_SWITCH_TO_FRAME_BROWSER_METAFOLDER, true, &data, false);
    }
    else
        ASSERT(m_stcData.eBackFrame == QLM::FRAME_PRINTER);
    close();
}

// ---- Undo and redo ----

void CFrame::on_pushButton_undo_clicked()
{
    // Works in two stages: while the history holds a step for this picture, that step is undone;
    // when it holds none but the picture is still modified, CMD_UNDO_ALL is run on the selected
    // pictures. check_button_states makes the same tests to label the button, so the two must
    // change together.
    ImageItemContainer current = currentImage();
    if (!current.isEmpty() && history().canUndo(current))
    {
        // Announced before the undo, because the name asked for is that of the current step, which
        // the undo moves past.
        _showNotification(withName(tr("Отмена инструмента"), history().currentUndoStateName(current)));
        current->undo(true);
    }
    else if (!current.isEmpty() && current->isModified())
    {
        QList<ImageItemContainer> lstImages = selectedImages();
        bus().runCommand(QLM::CMD_UNDO_ALL, true, &lstImages, false);
        // The history is dropped only when the command has left the picture unmodified; otherwise
        // its entries are kept.
        if (!current->isModified())
            history().clear(current);
        if (CImageProcessor* pProcessor = _processor())
            pProcessor->resetCurrentImage();
    }
    else
        ASSERT(!"nothing to undo and nothing modified");
    check_button_states();
}

void CFrame::on_pushButton_undo_green_clicked()
{
    on_pushButton_undo_clicked();
}

void CFrame::on_pushButton_redo_clicked()
{
    ImageItemContainer current = currentImage();
    // The shortcut works while the button is disabled: a redo that cannot happen is neither announced nor
    // asked for.
    if (!current.isEmpty() && history().canRedo(current))
    {
        _showNotification(withName(tr("Повторение инструмента"), history().currentRedoStateName(current)));
        current->redo(true);
    }
    check_button_states();
}

// The notice is a child of the picture view and deletes itself on closing, so no pointer to it is
// kept here.
void CFrame::_showNotification(const QString& strText)
{
    auto* pNotice = new CNotifyWindow(strText, m_pui->graphicsView_editor);
    new GUITOOLS::CShowFadeEffectFilter(pNotice);
    pNotice->show();
    LOG(1, "strMessage %s %d", qPrintable(strText), ++m_nNotifications);
}

// Reached through the connection made in slot_updateLabels, when the picture on show signals that
// its undo state has changed.
void CFrame::slot_undoCatcher()
{
    check_button_states();
    if (CImageProcessor* pProcessor = _processor())
        pProcessor->resetCurrentImage();
    LOG(1, "CFrame::slot_undoCatcher()");
}

// Undo has three states. A step in the history gives its name and page 0; no picture or an
// unmodified one gives a disabled button and page 0; a modified picture without steps gives page 1
// and enables the button again, since the first setEnabled has just turned it off. Redo has no
// such third state.
void CFrame::check_button_states()
{
    ImageItemContainer current = currentImage();
    const bool bCanUndo = !current.isEmpty() && history().canUndo(current);
    m_pui->pushButton_undo->setEnabled(bCanUndo);
    if (bCanUndo)
    {
        const QString strName = history().currentUndoStateName(current);
        const QString strText = strName.isEmpty() ? tr("Отменить") : withName(tr("Отменить "), strName);
        m_pLabelUndo->setText(strText);
        m_pui->pushButton_undo->setToolTip(strText);
        m_pui->stackedWidget_stacked_widget->setCurrentIndex(0);
    }
    else if (current.isEmpty() || !current->isModified())
    {
        m_pui->pushButton_undo->setToolTip(QString());
        m_pLabelUndo->setText(tr("Отменить"));
        m_pui->stackedWidget_stacked_widget->setCurrentIndex(0);
    }
    else
    {
        m_pLabelUndo->setText(tr("Вернуть исходное изображение"));
        m_pui->pushButton_undo->setEnabled(true);
        m_pui->stackedWidget_stacked_widget->setCurrentIndex(1);
    }

    const bool bCanRedo = !current.isEmpty() && history().canRedo(current);
    m_pui->pushButton_redo->setEnabled(bCanRedo);
    if (bCanRedo)
    {
        const QString strName = history().currentRedoStateName(current);
        const QString strText = strName.isEmpty() ? tr("Повторить") : withName(tr("Повторить "), strName);
        m_pui->pushButton_redo->setToolTip(strText);
        m_pLabelRedo->setText(strText);
    }
    else
    {
        m_pui->pushButton_redo->setToolTip(QString());
        m_pLabelRedo->setText(tr("Повторить"));
    }
}

// ---- Labels and title ----

void CFrame::slot_updateLabels()
{
    ImageItemContainer current = currentImage();
    if (current.isEmpty())
    {
        ASSERT(!current.isEmpty());
        return;
    }
    CImageItem* pItem = current.getIface();
    for (QLabel* pLabel : {m_pui->label_album_name, m_pui->label_selected_foto, m_pui->label_foto_name,
                           m_pui->label_foto_sizes})
        pLabel->setVisible(true);

    const QString strName = pItem->name(false);
    // Filled in from the origin text each time: arg() uses up the markers, so the text on show
    // could not take the next picture's values. The labels below follow the same rule.
    setWindowTitle(g_windowOriginTitle(this).arg(QStringLiteral(": %1").arg(strName, 0, QLatin1Char(' ')), 0,
                                                 QLatin1Char(' ')));
    // A plain-text label: the names are shown as they are, each in quotation marks.
    QStringList lstQuoted;
    for (const QString& strFolder : std::as_const(m_lstFolderNames))
        lstQuoted << QLatin1Char('"') + strFolder + QLatin1Char('"');
    m_pui->label_album_name->setText(g_labelOriginText(m_pui->label_album_name)
                                         .arg(lstQuoted.join(QStringLiteral(" + ")), 0, QLatin1Char(' ')));
    // The index counts from 0 and the label from 1, so index 0 of 12 pictures gives 1 and 12. The
    // caption goes in last, so that a marker such as %1 inside it is not filled by a later arg().
    m_pui->label_selected_foto->setText(g_labelOriginText(m_pui->label_selected_foto)
                                            .arg(m_stcData.nCurrent + 1, 0, 10, QLatin1Char(' '))
                                            .arg(int(m_stcData.lstImages.size()), 0, 10, QLatin1Char(' '))
                                            .arg(m_sFolderCaption, 0, QLatin1Char(' ')));
    m_pui->label_foto_name->setText(g_labelOriginText(m_pui->label_foto_name).arg(strName, 0, QLatin1Char(' ')));
    // Text that is not a decimal number counts as 0 bytes; the null pointer means that a failed
    // conversion is not reported.
    const qint64 nBytes = pItem->metadata(QLM::MF_FILE_SIZE).toLongLong(nullptr, 10);
    m_pui->label_foto_sizes->setText(g_labelOriginText(m_pui->label_foto_sizes)
                                         .arg(pItem->metadata(QLM::MF_WIDTH), 0, QLatin1Char(' '))
                                         .arg(pItem->metadata(QLM::MF_HEIGHT), 0, QLatin1Char(' '))
                                         .arg(g_sizeToString(nBytes), 0, QLatin1Char(' ')));

    // Once per picture, however often the view reports it.
    g_disconnect(pItem, SIGNAL(signal_UndoChanged()), this, SLOT(slot_undoCatcher()));
    // This connection lasts until _tryReset cuts the picture's links to the frame on the next
    // switch.
    VERIFY(g_connect(pItem, SIGNAL(signal_UndoChanged()), this, SLOT(slot_undoCatcher())));
}
} // namespace EDITOR
