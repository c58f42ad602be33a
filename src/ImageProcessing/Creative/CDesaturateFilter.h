#pragma once

// Grey conversion: a filter of its own (no panel, applied at once, tile by tile) and the grey step of the
// sepia, soft-focus and old-photo filters, which embed one and call prepare and desaturate. The luma rule
// is BT.601 in integers with 14 fraction bits: (4899 R + 9617 G + 1868 B + 8192) >> 14, so greys and white
// keep their value.

#include <QMutex>

#include <atomic>
#include <vector>

#include "Filters/CQAbstractImageFilter.h"

class CDesaturateFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CDesaturateFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CDesaturateFilter() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Builds the conversion table; the picture is not used (null is allowed).
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    // Converts a block of nWidth x nHeight pixels (BGRA words; strides in words, not bytes) into grey with
    // nAlpha as every written pixel's alpha; pSource may equal pDestination. Builds the table when no
    // prepare did. Any thread, concurrently too.
    void desaturate(int nWidth, int nHeight, const quint32* pSource, int nSourceStride, quint32* pDestination,
                    int nDestinationStride, int nAlpha);
    // A prepare (or a first conversion) has built the table.
    bool isPrepared() const { return m_bTableReady.load(std::memory_order_acquire); }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    // Red, green and blue blocks of 256 products each, the rounding term in the red block. Written once,
    // under the lock, before the flag is raised; read without a lock after.
    std::vector<int> m_vecTable;
    std::atomic<bool> m_bTableReady{false};
    QMutex m_oTableLock;
};
