#pragma once

// Watercolour: smooths luma and Cr with an 11 x 11 median and keeps Cb, giving flat washes with their edges.
// No panel; applied at once, tile by tile. Each tile is read 5 pixels (the median's radius) beyond its
// sides, so tiles give the pixels of one whole-picture call away from the picture's own border.

#include <opencv2/core.hpp>

#include "Filters/CQAbstractImageFilter.h"

class CAquaFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CAquaFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CAquaFilter() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // Writes blue, green, red and alpha 255 of rect only; progress after every row, then 1.0.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override { return 0; }
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    // The 11 x 11 median of an 8-bit one-channel picture, borders replicated: the pixels of
    // cv::medianBlur(source, destination, 11), faster on tile-sized pictures.
    static void median(const cv::Mat& source, cv::Mat& destination);

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}
};
