#pragma once

// The quarter turns. CRotateImage (commands 1006 and 1007, "поворот") turns a decoded bitmap, as the
// editor's rotation buttons ask. CLossLessRotateImage (commands 1029 and 1030, "Поворот") turns the
// picture file itself, as the list's and the viewer's rotation commands ask: a JPEG by rearranging its
// coefficient blocks without decoding (so nothing of its quality is lost), any other file by decoding,
// turning and writing it back; afterwards the cached bitmap, the stored thumbnail and the catalogue's
// pixel size follow the file. 90 is a quarter turn clockwise on screen, 270 counter-clockwise.
//
// Threads: filter runs on a task-runner worker; both classes hold nothing but their angle.

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVariant>

#include "Filters/CQAbstractImageFilter.h"

// The lossless transform of libjpeg's transformation codes: 1 horizontal flip, 2 vertical flip,
// 3 transpose, 4 transverse, 5 rotate 90, 6 rotate 180, 7 rotate 270; others none.
enum JPEG_TRANSFORM
{
    JT_NONE = 0,
    JT_FLIP_H = 1,
    JT_FLIP_V = 2,
    JT_TRANSPOSE = 3,
    JT_TRANSVERSE = 4,
    JT_ROT_90 = 5,
    JT_ROT_180 = 6,
    JT_ROT_270 = 7
};

// The JPEG in baSource transformed without decoding, partial edge blocks that would move to the right or
// bottom dropped (trim), every COM and APPn marker copied (but a JFIF APP0 and an Adobe APP14, which the
// encoder writes itself); with bPerfect a picture that would lose edge blocks fails instead. The result's
// pixel size into pSize. Empty when the bytes are no complete JPEG (a warning counts as a failure: a
// truncated file is never turned into a grey-padded one) or the transform fails.
QByteArray g_rotateJpegLossless(const QByteArray& baSource, int nTransform, bool bPerfect, QSize* pSize);

// The same from one file to another (they may be one path): the result is written to a scratch file
// beside the destination and renamed over it, keeping the destination's permission bits, so that a
// failure leaves the destination as it was. 1 on success, 0 on failure.
int rotateJpegLossless(const QString& strSourcePath, const QString& strDestinationPath, int nTransform, int nPerfect);

class CRotateImage : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    static constexpr QLM::RESULTS c_eBadArgument = 9;

    CRotateImage(int nAngle, QLM::CMD_IDS id, QObject* pParent);
    ~CRotateImage() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return true; }
    QString name() override;
    // pDestination becomes pSource turned by the angle, with its metadata; the rectangle is not used.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override { return 0; }
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    int angle() const { return m_nAngle; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    int m_nAngle;
};

class CLossLessRotateImage : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // The file could not be turned; the picture, its backup, the catalogue, cache and thumbnail are as
    // they were (but a backup made for the first turn, which stays).
    static constexpr QLM::RESULTS c_eFailed = 2;

    CLossLessRotateImage(int nAngle, QLM::CMD_IDS id, QObject* pParent);
    ~CLossLessRotateImage() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return true; }
    bool worksOnFile() override { return true; }
    QString name() override;
    // Turns the file of the processor's current picture (the bitmaps are not used).
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    int prepare(CFIBitmap* pPicture) override { return 0; }
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    int angle() const { return m_nAngle; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    // The JPEG turned in its file, its size as written into pSize.
    bool rotateJpeg(TIfaceContainer<CImageItem> item, QSize* pSize);
    // Any other picture decoded, turned and written back through the item.
    bool rotateAny(TIfaceContainer<CImageItem> item, QSize* pSize);
    // The cached bitmap (when there is one) turned and trimmed like the file, into the cache and the
    // thumbnail store; without one the thumbnail is made from the written file.
    void updateCachedCopies(TIfaceContainer<CImageItem> item, const QSize& newSize);

    int m_nAngle;
};
