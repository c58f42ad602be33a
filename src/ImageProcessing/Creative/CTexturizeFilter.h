#pragma once

// Textures (command 1021, "Текстуры"): one of ten small patterns becomes a one-colour stencil (dark parts
// opaque, light parts clear), enlarged for big pictures when asked, and is tiled from the picture's top-left
// corner with the chosen transparency. While the panel is open nothing is computed into a preview: the
// stencil is painted on the editor's view at every repaint, and the same tiles go into the picture on apply.
// The frames filter derives from this class and keeps its panel bookkeeping, colour buttons and settings.
//
// Threads: the panel, the list and the view's paint run on the GUI thread, the only writer of the stencil
// and the transparency; it publishes them under a small lock, and filter (on a worker) draws from a copy
// taken under it. prepare writes the picture size on the worker, under the same lock.

#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <memory>

#include "Creative/CreativeFilter.h"
#include "Filters/CQAbstractImageFilter.h"
#include "Image/CFIBitmap.h"

class QListWidget;
class QPainter;

class CTexturizeFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    static constexpr int c_nPatterns = 10;
    static constexpr int c_nIconSize = 100;

    CTexturizeFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CTexturizeFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return false; }
    bool changesGeometry() override { return false; }
    QString name() override;
    // Tiles the stencil over pSource's pixels in pDestination; 1 without a stencil or pixels.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Takes the picture size from the first bitmap only.
    int prepare(CFIBitmap* pPicture) override;
    // Stores colour, row and scaling unless the run was cancelled.
    void finish(CFIBitmap* pResult) override;
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The enlargement of the pattern for a picture of that size: 1 unless scaling is on and both sides
    // exceed 800 x 600; then a portrait picture is measured by its width against 800, any other by its
    // height against 600.
    static double enlargement(const QSize& picture, bool bScale);
    // The stencil of a pattern: the pattern enlarged by k (sizes truncated), each pixel the colour (opaque
    // black for an invalid one) with alpha 255 - luma. Null for a null pattern.
    static QImage makeStencil(const QImage& pattern, const QColor& color, double k);
    // Tiles the stencil from (0, 0) over the area with the painter's opacity and transform, tiles cut at the
    // right and bottom edges. Nothing for a null stencil or an empty area.
    static void tile(QPainter* pPainter, const QImage& stencil, const QSize& area);
    // The colour a swatch "pb_1" ... "pb_7" gives; invalid for any other name.
    static QColor swatchColor(const QString& strName);
    // The style sheet of a swatch of that colour, as the colour dialog's choice gives "pb_c".
    static QString swatchStyle(const QColor& color);

    // ---- State, for tests ----
    int index() const { return m_index; }
    QColor color() const { return m_color; }
    bool scaling() const { return m_bScale; }
    int transparency() const;
    QImage texture() const;
    QSize imageSize() const;
    QStringList names() const { return m_names; }
    // How many times the stencil was built.
    int textureBuilds() const { return m_nBuilds; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);
    void slot_TextureChanged(int iRow);

protected:
    // What the worker draws from, written by the GUI thread (stencil, transparency) and by prepare (size).
    struct SDrawn
    {
        QImage texture;
        int iTransparency = 50;
        QSize szImage{-1, -1};
        bool bSizeKnown = false;
    };

    // Fills the names and pictures the panel's list shows (patterns here, frames in the frames filter).
    virtual void fillLists();
    // Paints the effect on the view; the painter's coordinates are picture pixels.
    virtual void onPaint(QPainter* pPainter);

    // Checks the push button "pb_..." named strName among the panel's direct children and unchecks the
    // others, so the swatches act as one group that cannot be emptied.
    void updateColorButtons(const QString& strName);
    void setTransparency(int iTransparency);
    void setImageSize(const QSize& size);
    SDrawn drawn() const;
    // The panel's form "name" from the resources, created on the first request.
    QIODevice* formFile(const char* szName);

    QPointer<QListWidget> m_pList;
    QPointer<QWidget> m_pWidget;
    QStringList m_names;
    QColor m_color;
    QList<QPixmap> m_pictures;
    int m_index = 0;
    bool m_bScale = true;

private:
    // Builds the stencil of row m_index for the current colour, scaling and picture size (GUI thread).
    void makeTexture();
    void repaint();

    std::unique_ptr<QFile> m_pUiFile;
    TGuardedParams<SDrawn> m_oDrawn;
    int m_nBuilds = 0;
};
