/*
 * Shows the contents of one device and collects what to import from it: a grid of tickable
 * pictures for a camera, two combo boxes for a scanner. For a camera the constructor lists the
 * items, then starts a worker thread that loads previews one by one and posts them back to the GUI
 * thread. Grid rows, m_lstItems, m_lstHasPreview and the worker's vecTaken share one index.
 * Scrolling reorders the worker's queue, ticking fills m_lstTickOrder, and done() turns the choice
 * into the answer, joins the worker and only then closes the device.
 */
#include "CDeviceItemsDialog.h"

#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <exiv2/exiv2.hpp>

#include <deque>
#include <mutex>
#include <thread>

#include "CGUIControls.h"
#include "Image/CFIBitmap.h"
#include "tools/Utils.h"

using namespace platform::imaging;

namespace
{
const QSize c_previewSize(CDeviceItemsDialog::c_nPreviewWidth, CDeviceItemsDialog::c_nPreviewHeight);

// The picture scaled into the preview's box, centred on a transparent cell of its size.
QImage fitted(const QImage& image)
{
    // A QImage and not a QPixmap, because this runs on the loader's thread, while placeholder() is
    // called on the GUI thread.
    QImage cell(c_previewSize, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    // Only a picture larger than the box is scaled: 226 x 120 becomes 113 x 60. One of 100 x 80
    // keeps its size and is drawn at (6, 20).
    const QImage scaled = image.width() > c_previewSize.width() || image.height() > c_previewSize.height()
                              ? image.scaled(c_previewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    QPainter painter(&cell);
    painter.drawImage((cell.width() - scaled.width()) / 2, (cell.height() - scaled.height()) / 2, scaled);
    return cell;
}

// The cell of an item whose preview has not come (or cannot be made): a frame with the item's extension.
QPixmap placeholder(const QString& strExtension)
{
    QPixmap cell(c_previewSize);
    cell.fill(Qt::transparent);
    QPainter painter(&cell);
    painter.setPen(QColor(0xb0, 0xb0, 0xb0));
    painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
    // With its one-pixel pen drawRect() covers one pixel more than the 104 x 99 rectangle each
    // way, so the frame runs from 4 to 108 and from 10 to 109. That leaves equal margins, 4 at the
    // sides and 10 above and below.
    painter.drawRect(QRect(QPoint(4, 10), c_previewSize - QSize(9, 21)));
    QFont font = painter.font();
    font.setBold(true);
    const QPixmap text = g_getTextPixmap(c_previewSize.width() - 16, strExtension.toUpper(), font, Qt::ElideRight,
                                         QColor(0x80, 0x80, 0x80), Qt::transparent, 0, Qt::AlignCenter);
    if (!text.isNull())
        painter.drawPixmap((cell.width() - text.width()) / 2, (cell.height() - text.height()) / 2, text);
    return cell;
}

// The thumbnail inside an EXIF block (with or without its "Exif" marker); null when it holds none.
QImage exifThumbnail(const QByteArray& block)
{
    QByteArray tiff = block;
    // ExifParser::decode() wants data that begins with the TIFF header, so the six bytes of the
    // marker come off first.
    if (tiff.startsWith(QByteArray("Exif\0\0", 6)))
        tiff.remove(0, 6);
    // The TIFF header alone takes 8 bytes, so a shorter block cannot hold a thumbnail.
    if (tiff.size() < 8)
        return {};
    try
    {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.constData()), uint32_t(tiff.size()));
        Exiv2::ExifThumbC thumbnail(exif);
        const Exiv2::DataBuf data = thumbnail.copy();
        if (data.size_ <= 0)
            return {};
        // fromData() decodes into pixels of the image's own, so the result outlives the Exiv2
        // buffer. Bytes it cannot decode give a null image, which the caller treats like a missing
        // thumbnail.
        return QImage::fromData(reinterpret_cast<const uchar*>(data.pData_), int(data.size_));
    }
    catch (const std::exception&)
    {
        return {};
    }
}
} // namespace

// The preview loader: one thread over the dialog's handle, taking the rows the grid shows first.
struct CDeviceItemsDialog::SLoader
{
    // Borrowed from the dialog, which resets its handle only after stopLoader() has joined the
    // thread.
    IWiaDevice* pDevice = nullptr;
    // The worker's own list, filled before the thread starts, so it is read without the lock.
    QList<CWiaItem> lstItems;
    QTemporaryDir scratch;
    // Guards queWanted, bStop and bIdle, which the GUI thread and the worker share; run() also
    // holds it while it reads and marks vecTaken.
    std::mutex mutex;
    std::deque<int> queWanted; // rows the grid shows, first wanted first
    // One flag for each row, set before its load begins, so a row is tried once even when the load
    // fails.
    std::vector<bool> vecTaken;
    bool bStop = false;
    bool bIdle = false;
    std::thread thread;

    // The next row to load: a shown one first, then the grid's order; -1 when every row is taken.
    int next()
    {
        // Called with the mutex held. Rows already taken fall out of the queue here: with 4 and 5
        // wanted and 4 taken, the answer is 5.
        while (!queWanted.empty())
        {
            const int nRow = queWanted.front();
            queWanted.pop_front();
            if (nRow >= 0 && nRow < int(vecTaken.size()) && !vecTaken[size_t(nRow)])
                return nRow;
        }
        // Nothing in sight is left to load, so the rest of the grid is filled from the top.
        for (size_t i = 0; i < vecTaken.size(); ++i)
        {
            if (!vecTaken[i])
                return int(i);
        }
        return -1;
    }

    // The device's preview, else the file's EXIF thumbnail, else a reduced decode of the file; the result
    // of the device's last answer in *pResult.
    QImage load(const CWiaItem& item, DEVICE_RESULT* pResult)
    {
        QByteArray data;
        *pResult = pDevice->preview(item.info.strFullName, &data);
        // An answer of DR_OK whose bytes do not decode falls through to the next source, just as
        // an error does. Only a device that has gone ends the attempts early, since the later
        // calls would need it too.
        if (*pResult == DR_OK)
        {
            const QImage image = QImage::fromData(data);
            if (!image.isNull())
                return image;
        }
        if (*pResult == DR_DEVICE_GONE)
            return {};
        *pResult = pDevice->exifData(item.info.strFullName, &data);
        if (*pResult == DR_OK)
        {
            const QImage image = exifThumbnail(data);
            if (!image.isNull())
                return image;
        }
        if (*pResult == DR_DEVICE_GONE)
            return {};
        *pResult = pDevice->read(item.info.strFullName, &data);
        if (*pResult != DR_OK || !scratch.isValid())
            return {};
        // loadImage() takes a path, so the bytes go through a scratch file that keeps the item's
        // extension, or jpg when it has none. One fixed name is enough, as a single worker uses it
        // and removes the file after each decode.
        const QString strFile =
            scratch.filePath(QStringLiteral("preview.") +
                             (item.info.strExtension.isEmpty() ? QStringLiteral("jpg") : item.info.strExtension));
        {
            // The inner block closes the file, which flushes the buffered bytes before loadImage()
            // reads them.
            QFile file(strFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
                return {};
        }
        CFIBitmap bitmap;
        QImage image;
        // copy() gives the image its own pixels, so it does not depend on the bitmap, which is
        // destroyed on return.
        if (bitmap.loadImage(strFile, c_previewSize) == QLM::REZ_OK)
            image = bitmap.toQImage(true).copy();
        QFile::remove(strFile);
        return image;
    }

    void run(CDeviceItemsDialog* pDialog)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            // The lock is held here and wherever the loop is left, so bStop, the queue and the
            // taken flags are seen in one consistent state.
            const int nRow = bStop ? -1 : next();
            if (nRow < 0)
                break;
            vecTaken[size_t(nRow)] = true;
            // Released for the slow device access: meanwhile requestVisible() can replace the
            // queue and stopLoader() can raise bStop without waiting for a whole picture.
            lock.unlock();
            DEVICE_RESULT eResult = DR_OK;
            const QImage loaded = load(lstItems.at(nRow), &eResult);
            lock.lock();
            // A camera unplugged: the loader ends and the grid stays as it is.
            if (eResult == DR_DEVICE_GONE || eResult == DR_BUSY)
                break;
            // The stop was asked for during the load, so the finished preview is dropped.
            if (bStop)
                break;
            // A picture that cannot be made keeps its placeholder.
            if (eResult == DR_OK && !loaded.isNull())
            {
                const QImage image = fitted(loaded);
                // Queued, so that takePreview() touches the widgets on the GUI thread. The lambda
                // carries its own copy of the image, and since the call belongs to pDialog, Qt
                // discards it if the dialog is destroyed first.
                QMetaObject::invokeMethod(
                    pDialog, [pDialog, nRow, image] { pDialog->takePreview(nRow, image); }, Qt::QueuedConnection);
            }
        }
        // Reached from every exit of the loop with the mutex still held, which is what lets
        // isLoaderIdle() read the flag under the same lock.
        bIdle = true;
        QMetaObject::invokeMethod(
            pDialog, [pDialog] { emit pDialog->signal_previewLoaded(-1); }, Qt::QueuedConnection);
    }
};

// A null handle is accepted: it counts as no scanner and gives the camera form with an empty grid
// and no loader.
CDeviceItemsDialog::CDeviceItemsDialog(std::unique_ptr<IWiaDevice> pDevice, QWidget* pParent)
    : QDialog(pParent), m_pDevice(std::move(pDevice))
{
    m_bScanner = m_pDevice && m_pDevice->info().nType == DT_SCANNER;
    setWindowTitle(m_pDevice ? m_pDevice->info().strName : QString());
    if (m_bScanner)
        buildScannerForm();
    else
        buildCameraForm();
}

CDeviceItemsDialog::~CDeviceItemsDialog()
{
    // For a dialog destroyed without passing through done(): destroying a std::thread that is
    // still joinable ends the program. After done() the thread is already joined, and this call
    // changes nothing.
    stopLoader();
}

QString CDeviceItemsDialog::modeText(const QString& strMode)
{
    if (strMode == QLatin1String("Color"))
        return QStringLiteral("Цветное");
    if (strMode == QLatin1String("Gray"))
        return QStringLiteral("Оттенки серого");
    if (strMode == QLatin1String("Lineart"))
        return QStringLiteral("Чёрно-белое");
    // A mode without a text of its own is shown under the name the device gives it.
    return strMode;
}

void CDeviceItemsDialog::buildCameraForm()
{
    auto* pLayout = new QVBoxLayout(this);
    m_pGrid = new QListWidget(this);
    m_pGrid->setObjectName(QStringLiteral("listWidget_items"));
    m_pGrid->setViewMode(QListView::IconMode);
    m_pGrid->setIconSize(c_previewSize);
    m_pGrid->setGridSize(c_previewSize + QSize(24, 36));
    m_pGrid->setResizeMode(QListView::Adjust);
    m_pGrid->setMovement(QListView::Static);
    m_pGrid->setUniformItemSizes(true);
    m_pGrid->setSelectionMode(QAbstractItemView::NoSelection);
    m_pGrid->setWordWrap(false);
    m_pGrid->setTextElideMode(Qt::ElideMiddle);
    pLayout->addWidget(m_pGrid, 1);

    m_pCounter = new QLabel(this);
    m_pCounter->setObjectName(QStringLiteral("label_selectedItems"));
    pLayout->addWidget(m_pCounter);

    auto* pButtons = new QHBoxLayout;
    m_pSelectAll = new QPushButton(QStringLiteral("Выделить все"), this);
    m_pSelectAll->setObjectName(QStringLiteral("pushButton_selectAll"));
    m_pSelectAll->setToolTip(QStringLiteral("Выделить все изображения"));
    m_pClear = new QPushButton(QStringLiteral("Снять выделение"), this);
    m_pClear->setObjectName(QStringLiteral("pushButton_unselectAll"));
    m_pClear->setToolTip(QStringLiteral("Снять выделение со всех изображений"));
    m_pAccept = new QPushButton(QStringLiteral("Импортировать"), this);
    m_pAccept->setObjectName(QStringLiteral("pushButton_import"));
    m_pAccept->setToolTip(QStringLiteral("Импортировать выбранные фотографии"));
    m_pAccept->setDefault(true);
    auto* pCancel = new QPushButton(QStringLiteral("Отмена"), this);
    pCancel->setObjectName(QStringLiteral("pushButton_cancel"));
    pButtons->addWidget(m_pSelectAll);
    pButtons->addWidget(m_pClear);
    pButtons->addStretch(1);
    pButtons->addWidget(m_pAccept);
    pButtons->addWidget(pCancel);
    pLayout->addLayout(pButtons);

    if (m_pDevice)
        wiaDeviceItems(m_pDevice.get(), &m_lstItems);
    // One grid row for each item in list order, so a row number serves as the index into
    // m_lstItems and m_lstHasPreview.
    for (const CWiaItem& item : m_lstItems)
    {
        QString strName;
        wiaItemFileName(&item, &strName, nullptr);
        auto* pItem = new QListWidgetItem(QIcon(placeholder(item.info.strExtension)), strName, m_pGrid);
        // The cells are checkable but not selectable; the check state alone carries the user's
        // choice.
        pItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        pItem->setCheckState(Qt::Unchecked);
        pItem->setToolTip(strName);
        m_lstHasPreview.append(false);
    }

    // Connected after the cells are filled, so setting their initial state does not run
    // onItemChanged().
    connect(m_pGrid, &QListWidget::itemChanged, this, &CDeviceItemsDialog::onItemChanged);
    // A click anywhere on a cell ticks it, not only on its box.
    connect(m_pGrid, &QListWidget::itemClicked, this,
            [](QListWidgetItem* pItem)
            { pItem->setCheckState(pItem->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); });
    connect(m_pSelectAll, &QPushButton::clicked, this,
            [this]
            {
                // Rows not yet ticked join the tick order from the top: with row 3 ticked by hand
                // out of four, the order becomes 3, 0, 1, 2.
                for (int i = 0; i < m_pGrid->count(); ++i)
                    m_pGrid->item(i)->setCheckState(Qt::Checked);
            });
    connect(m_pClear, &QPushButton::clicked, this,
            [this]
            {
                for (int i = 0; i < m_pGrid->count(); ++i)
                    m_pGrid->item(i)->setCheckState(Qt::Unchecked);
            });
    connect(m_pAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pGrid->verticalScrollBar(), &QScrollBar::valueChanged, this, &CDeviceItemsDialog::requestVisible);
    resize(720, 520);
    updateCounter();

    if (m_pDevice && !m_lstItems.isEmpty())
    {
        // Everything the worker reads is set before its thread starts; afterwards the fields both
        // threads share are touched under the mutex.
        m_pLoader = std::make_unique<SLoader>();
        m_pLoader->pDevice = m_pDevice.get();
        m_pLoader->lstItems = m_lstItems;
        m_pLoader->vecTaken.assign(size_t(m_lstItems.size()), false);
        m_pLoader->thread = std::thread([this] { m_pLoader->run(this); });
        // Once laid out, the rows in sight go first.
        QTimer::singleShot(0, this, &CDeviceItemsDialog::requestVisible);
    }
}

void CDeviceItemsDialog::buildScannerForm()
{
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pMode = new QComboBox(this);
    m_pMode->setObjectName(QStringLiteral("comboBox_mode"));
    m_pResolution = new QComboBox(this);
    m_pResolution->setObjectName(QStringLiteral("comboBox_resolution"));
    pForm->addRow(QStringLiteral("Режим"), m_pMode);
    pForm->addRow(QStringLiteral("Разрешение"), m_pResolution);
    pLayout->addLayout(pForm);

    SScanChoices choices;
    if (m_pDevice)
        m_pDevice->scanChoices(&choices);
    for (const QString& strMode : choices.lstModes)
        m_pMode->addItem(modeText(strMode), strMode);
    // indexOf() gives -1 for a current mode that is not in the list, and the first one is then
    // selected. The translated text is only for show; the device's own word stays in the item
    // data, where done() takes it from.
    m_pMode->setCurrentIndex(std::max<int>(0, int(choices.lstModes.indexOf(choices.strMode))));
    int nCurrent = -1;
    for (int nResolution : choices.lstResolutions)
    {
        // A current value between two steps selects the next step up.
        if (nCurrent < 0 && nResolution >= choices.nResolution && choices.nResolution > 0)
            nCurrent = m_pResolution->count();
        m_pResolution->addItem(QStringLiteral("%1 dpi").arg(nResolution), nResolution);
    }
    // With steps of 100, 200 and 300 and a current value of 150 this selects 200. A current value
    // of 0, or one above the last step, leaves nCurrent at -1 and selects the first entry.
    m_pResolution->setCurrentIndex(std::max(0, nCurrent));

    auto* pButtons = new QHBoxLayout;
    m_pAccept = new QPushButton(QStringLiteral("Сканировать"), this);
    m_pAccept->setObjectName(QStringLiteral("pushButton_scan"));
    m_pAccept->setDefault(true);
    m_pAccept->setEnabled(m_pDevice != nullptr);
    auto* pCancel = new QPushButton(QStringLiteral("Отмена"), this);
    pCancel->setObjectName(QStringLiteral("pushButton_cancel"));
    pButtons->addStretch(1);
    pButtons->addWidget(m_pAccept);
    pButtons->addWidget(pCancel);
    pLayout->addStretch(1);
    pLayout->addLayout(pButtons);
    connect(m_pAccept, &QPushButton::clicked, this, &QDialog::accept);
    connect(pCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(360, 160);
}

void CDeviceItemsDialog::onItemChanged(QListWidgetItem* pItem)
{
    const int nRow = m_pGrid->row(pItem);
    if (nRow < 0)
        return;
    // The answer keeps the order of ticking: the import's record is keyed by it.
    if (pItem->checkState() == Qt::Checked)
    {
        // itemChanged also fires when takePreview() sets an icon, so a ticked row can arrive here
        // again; the test keeps it in the list once and at its first place.
        if (!m_lstTickOrder.contains(nRow))
            m_lstTickOrder.append(nRow);
    }
    else
        m_lstTickOrder.removeAll(nRow);
    updateCounter();
}

void CDeviceItemsDialog::updateCounter()
{
    // The scanner form has no counter, and its accept button does not depend on ticks.
    if (!m_pCounter)
        return;
    m_pAccept->setEnabled(!m_lstTickOrder.isEmpty());
    if (m_lstTickOrder.isEmpty())
    {
        m_pCounter->setText(QStringLiteral("Выберите фотографии, которые хотите загрузить в программу"));
        return;
    }
    const int nCount = int(m_lstTickOrder.size());
    qint64 nBytes = 0;
    // A negative size counts as zero, so it cannot lower the total.
    for (int nRow : m_lstTickOrder)
        nBytes += std::max<qint64>(0, m_lstItems.at(nRow).info.nSize);
    m_pCounter->setText(
        g_pluralForm(nCount, QStringLiteral("Выбрано"), QStringLiteral("Выбрана"), QStringLiteral("Выбрано")) +
        QStringLiteral(" %1 ").arg(nCount) +
        g_pluralForm(nCount, QStringLiteral("фотографий"), QStringLiteral("фотография"), QStringLiteral("фотографии")) +
        QStringLiteral(", ") + g_sizeToString(nBytes));
}

void CDeviceItemsDialog::requestVisible()
{
    if (!m_pLoader)
        return;
    const QRect viewport = m_pGrid->viewport()->rect();
    std::deque<int> queVisible;
    // The rows are gathered without the lock, since the grid and m_lstHasPreview belong to the GUI
    // thread; only the hand-over below needs it.
    for (int i = 0; i < m_pGrid->count(); ++i)
    {
        if (!m_lstHasPreview.at(i) && m_pGrid->visualItemRect(m_pGrid->item(i)).intersects(viewport))
            queVisible.push_back(i);
    }
    {
        std::lock_guard<std::mutex> lock(m_pLoader->mutex);
        // Replaces the queue instead of adding to it, so rows that have scrolled out of sight lose
        // their priority.
        m_pLoader->queWanted = std::move(queVisible);
    }
}

void CDeviceItemsDialog::takePreview(int nRow, const QImage& image)
{
    if (!m_pGrid || nRow < 0 || nRow >= m_pGrid->count())
        return;
    m_pGrid->item(nRow)->setIcon(QIcon(QPixmap::fromImage(image)));
    m_lstHasPreview[nRow] = true;
    emit signal_previewLoaded(nRow);
}

bool CDeviceItemsDialog::hasPreview(int nRow) const
{
    return nRow >= 0 && nRow < m_lstHasPreview.size() && m_lstHasPreview.at(nRow);
}

bool CDeviceItemsDialog::isLoaderIdle() const
{
    if (!m_pLoader)
        return true;
    std::lock_guard<std::mutex> lock(m_pLoader->mutex);
    return m_pLoader->bIdle;
}

void CDeviceItemsDialog::stopLoader()
{
    if (!m_pLoader)
        return;
    {
        // The block gives the lock back before join(): the worker needs it to see bStop, and
        // joining while holding it would block both threads.
        std::lock_guard<std::mutex> lock(m_pLoader->mutex);
        m_pLoader->bStop = true;
    }
    // Waits for a load in progress to end, so closing the dialog can take as long as one device
    // call sequence.
    if (m_pLoader->thread.joinable())
        m_pLoader->thread.join();
}

void CDeviceItemsDialog::done(int nResult)
{
    m_lstAnswer.clear();
    if (nResult == QDialog::Accepted && m_pDevice)
    {
        if (m_bScanner)
        {
            SScanSettings settings;
            settings.strMode = m_pMode->currentData().toString();
            settings.nResolution = m_pResolution->currentData().toInt();
            QList<CWiaItem> lstItems;
            // The settings must reach the device before its items are listed, as the answer stands
            // for a scan with them. If either call fails the answer stays empty although the
            // dialog was accepted.
            if (m_pDevice->setScanSettings(settings) == DR_OK && wiaDeviceItems(m_pDevice.get(), &lstItems) == DR_OK)
                m_lstAnswer = lstItems;
        }
        else
        {
            // Copied in the order of ticking, not of the grid: ticks on rows 5, 2 and 7 give the
            // items 5, 2, 7.
            for (int nRow : m_lstTickOrder)
                m_lstAnswer.append(m_lstItems.at(nRow));
        }
    }
    // The loader goes first, then the handle: nothing of the dialog's uses the device after it answers.
    stopLoader();
    m_pDevice.reset();
    // The handle was closed just above, so no item may carry a pointer to it out of the dialog.
    for (CWiaItem& item : m_lstAnswer)
        item.pDevice = nullptr;
    // The base comes last because it ends exec() and emits the result signals, by which time the
    // answer must be complete.
    QDialog::done(nResult);
}
