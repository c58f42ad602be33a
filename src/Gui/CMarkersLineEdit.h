#pragma once

// The naming-template edit of the settings dialog (the folder names of imports, the names of uploaded ZIP
// files): literal characters mixed with markers, chips (CMarker) that stand for a value filled in later
// (a date, the album name, the camera model) and carry a menu choosing how it is written. Markers come in
// by drags of "text/kolvant-marker" from CMarkerLabel widgets. A template (_SMarkerTemplate) is stored in
// the settings as a string list, which import and upload read. GUI thread only.

#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class QAction;

struct _SMarkerTemplate
{
    struct SMarker
    {
        int type = 0;
        int idx = 0; // the format index
        int pos = 0; // where in text the marker stands
        QString name;
        bool operator==(const SMarker& other) const = default;
    };
    QString text; // the literal text, marker names taken out
    QList<SMarker> markers;
    bool operator==(const _SMarkerTemplate& other) const = default;
};

// Element 0 the text, then "format,type,position,name" per marker.
QVariant g_markerTemplateToVariant(const _SMarkerTemplate& t);
// A null or bool variant gives the default (album name, "-", upload date); elements that do not split into
// four parts are skipped.
_SMarkerTemplate g_markerTemplateFromVariant(const QVariant& v);
// "   " + label + " ▼ ": the name of a marker made from a label.
QString g_markerName(const QString& strLabel);

class CMarker : public QPushButton
{
    Q_OBJECT

public:
    explicit CMarker(QWidget* pParent);
    ~CMarker() override;

    // Stores the name and fixes the size to its text width by 18; an empty name is refused.
    void setMarkerName(const QString& strName);
    void setRange(int a, int b);
    int start() const { return m_iStart; }
    int end() const { return m_iEnd; }
    const QString& markerName() const { return m_strName; }
    // Stores the type and builds its format menu.
    void setType(int nType);
    int type() const { return m_iType; }
    void setIdx(int nIdx) { m_iIdx = nIdx; }
    int idx() const { return m_iIdx; }
    QMenu* menu() { return &m_menu; }
    const QVector<QAction*>& menuActions() const { return m_arrActions; }

signals:
    void signal_IdxChanged();

public slots:
    void slot_Action1();

private slots:
    void slot_MarkerTriggered();
    void slot_MenuShow();

protected:
    bool event(QEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    void initMenu();
    bool inEdgeZone(int x) const;

    QString m_strName;
    int m_iStart = -1;
    int m_iEnd = -1;
    int m_iIdx = 0;
    int m_iType = 0;
    QMenu m_menu;
    QVector<QAction*> m_arrActions;
};

class CMarkersLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CMarkersLineEdit(QWidget* pParent = nullptr);

    void setMarkerTemplate(const _SMarkerTemplate& t);
    _SMarkerTemplate markerTemplate() const;
    bool addMarker(const QString& strName);
    void removeMarker(int nIndex);
    QStringList markers() const;
    void setMarkersCompleteList(const QStringList& list);

    const QList<CMarker*>& markerObjects() const { return m_arrMarkers; }
    QMenu* editMenu() const { return m_pMenu; }

signals:
    void signal_MarkersChanged(QStringList markers);
    void signal_MarkersIdxChanged();

public slots:
    void slot_PositionEditChanded(int nOld, int nNew);
    void slot_MarkerClicked();
    void slot_MarkerEdited();
    void slot_MarkerChanged(QString strText);

private slots:
    void slot_CompleterActivated(const QString& strName);
    void slot_SelectionChanged();
    void slot_TextChanged(const QString& strText);
    void slot_CursorPosChanged(int nOld, int nNew);
    void slot_MarkerIdxChanged();
    void slot_Undo();
    void slot_Redo();
    void slot_Cut();
    void slot_Copy();
    void slot_Paste();
    void slot_SelectAll();
    void slot_MenuShow();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void clearMarkers();
    CMarker* makeMarker(const QString& strName, int nStart, int nType, int nIdx);
    // Where a drop at that text position lands: before a marker hit on its left half, after it on its
    // right half.
    int dropPosition(int nPos) const;
    void selectLiteralRun();
    // Removes the markers any of whose characters lie in [from, to) (a removed or replaced selection).
    void dropMarkersIn(int nFrom, int nTo);
    void remember();

    QList<CMarker*> m_arrMarkers;
    bool m_bLayoutDirty = true;
    bool m_bCompleterShown = false;
    int m_iLastCursor = 0;
    QString m_strLastText;
    QMenu* m_pMenu;
    QAction* m_pUndo;
    QAction* m_pRedo;
    QAction* m_pCut;
    QAction* m_pCopy;
    QAction* m_pPaste;
    QAction* m_pSelectAll;
};

// A label that a marker is dragged from: its text and its "markerType" property.
class CMarkerLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CMarkerLabel(QWidget* pParent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
};

// The marker chip's picture: the tag chip's look (shape from x = 3, width - 5, text centred in the whole
// pixmap) with the last ▼ drawn as the drop-down arrow picture.
QPixmap g_makeMarkerPixmap(const QString& strText, const QFont& font, const QRect& geometry);
