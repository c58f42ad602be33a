#pragma once

// The properties dialog of the pictures selected in a view, run modally over the current frame (command
// 26). One picture: its catalogue name, description, tags, date taken, albums and file attributes are
// edited, with its metadata and the file's facts shown. Several: a summary, with the values they share or
// "разные значения", and what can be shared edited. Edits wait in a map keyed by change id and are applied
// in key order on Apply or OK, through the item objects, the content provider and the catalogue.
// GUI thread.

#include <QDialog>
#include <QList>
#include <QMap>
#include <QTableWidgetItem>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <set>

#include "Items/CImageItem.h"

namespace Ui
{
class CPropertiesFrameClass;
}

// The album table's date cell: sorts by the album's FILETIME (Qt::UserRole + 1), not by its text.
class CTableDateItem : public QTableWidgetItem
{
public:
    CTableDateItem(const QString& strText, int nType);
    bool operator<(const QTableWidgetItem& other) const override;
};

class CPropertiesFrame : public QDialog
{
    Q_OBJECT

public:
    enum CHANGE_ID
    {
        CHG_READONLY = 0,
        CHG_HIDDEN = 1,
        CHG_NAME = 2,
        CHG_ALBUMS = 3,
        CHG_DESCRIPTION = 4,
        CHG_TAGS = 5,
        CHG_DATE = 6,
    };
    // The roles of the album cells.
    static constexpr int c_nDateRole = Qt::UserRole + 1;
    static constexpr int c_nAlbumRole = Qt::UserRole + 2;

    // The list must hold at least one picture; the dialog keeps its own copy.
    CPropertiesFrame(QList<ImageItemContainer>* pImages, QWidget* parent);
    ~CPropertiesFrame() override;

    const QList<ImageItemContainer>& images() const { return m_lstAll; }
    const QMap<int, QVariant>& pendingChanges() const { return m_mapChanges; }

private slots:
    void on_pb_ChangeProgram_clicked();
    void on_pb_Cancel_clicked();
    void on_pb_Apply_clicked();
    void on_pb_Ok_clicked();
    void on_pb_Add_clicked();
    void on_pb_Remove_clicked();
    void on_pb_Change_clicked();
    void on_ch_ReadOnly_clicked(bool bChecked);
    void on_ch_Hidden_clicked(bool bChecked);
    void slot_cellChanged(int nRow, int nColumn);
    void slot_NameChanged(const QString& strText);
    void slot_DescrChanged();
    void slot_TagsChanged();
    void slot_DateChanged();
    void slot_Timer();

private:
    void _fillOne();
    void _fillMany();
    void _fillAlbums();
    void _fillAlbumsMany();
    void _fillAlbumRows();
    void _refillAlbums();
    void _updateFileInfo();
    void _applyOne();
    void _applyMany();
    void _apply();
    void _hideTagHints();
    void _record(int nChange, const QVariant& value);
    // Sets or clears the read-only state of the files; those whose state did not change are told in one box.
    void _writeReadOnly(const QList<ImageItemContainer>& lstImages, bool bReadOnly);

    std::unique_ptr<Ui::CPropertiesFrameClass> ui;
    QMap<int, QVariant> m_mapChanges;
    ImageItemContainer m_oImage;
    QList<ImageItemContainer> m_lstImages;
    QList<ImageItemContainer> m_lstAll;
    bool m_bLoading = false;
    bool m_bSingle = true;
    std::set<quint64> m_setAlbums;
    QTimer m_timer;
    QString m_strProgram;
};
