// SPDX-License-Identifier: MIT
#pragma once

#include "ui/core/ui_layer.h"
#include "ui/editing/views/editor_context.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace brimbell {

class AddDrawer;
class AlarmListItem;
class AlarmScheduler;
class LocalAlarmCache;
class RecordListModel;
class Requester;
class UiLayer;

// The list of one alarm group ("tabView"): the group's alarms as list items
// in the service's order, a floating "+" that opens the group's add drawer,
// and drag-and-drop reordering. The records, their reloads (on refresh() and
// whenever the bus asks this category to reload) and the orders sent after
// a drop belong to its RecordListModel; the view shows the rows and hands
// the model the user's drops.
//
// Items are made only for the rows in (or near) view and kept while their
// record stays the same (compared by its JSON text), so long lists open,
// scroll and reload without rebuilding what did not change.
class TabView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString category READ category CONSTANT)
public:
    // Opens the add drawer: for a new alarm (nothing) or on a record.
    using OpenEditor = std::function<void(const std::optional<QJsonObject>& record)>;

    static constexpr int topRoom = 10;
    static constexpr int bottomRoom = 60;
    static constexpr int rowGap = 8;
    static constexpr int sideMargin = 12;
    // Rows are at most this wide, centred: a maximised window keeps the
    // switch near the name.
    static constexpr int maxRowWidth = 760;
    static constexpr int slideMs = 500;

    TabView(UiLayer& layer, Requester& requester, LocalAlarmCache& cache, AlarmScheduler& scheduler,
            const QString& category, QWidget* parent = nullptr);
    ~TabView() override;

    QString category() const { return category_; }

    // The add drawer this list opens: either its own, made on first use in
    // this list's window from the editors' context ...
    void setEditorContext(const EditorContext& context);
    // ... or whatever the hook opens (it wins when both are set).
    void setOpenEditor(OpenEditor open) { openEditor_ = std::move(open); }
    void openEditor(const std::optional<QJsonObject>& record);
    AddDrawer* addDrawer() const;

    // Reloads the list from the service.
    void refresh();

    // The records on show, in list order.
    RecordListModel& model() const { return *model_; }
    const QList<QJsonObject>& records() const;
    int count() const;
    // The item of row i, made now if it was not yet (null when out of range).
    AlarmListItem* item(int i);
    // The item of row i if it exists.
    AlarmListItem* existingItem(int i) const;
    int createdItemCount() const;
    // Row i's place in the scrolled canvas.
    QRect rowRect(int i) const;
    QWidget* canvas() const;
    QScrollArea* scrollArea() const { return scroll_; }
    QPushButton* addButton() const { return add_; }

    // What a drop of row from onto row to does (the mouse drag ends here).
    void moveItem(int from, int to);
    // Whether a drag is in progress, and the row its placeholder holds.
    bool isDragging() const { return drag_.active; }
    int dropTarget() const { return drag_.target; }

Q_SIGNALS:
    // A reload was shown.
    void reloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Canvas;
    struct Drag {
        bool active = false;
        QPointer<AlarmListItem> pressed;
        QPoint pressGlobal;
        int from = -1;
        int target = -1;
        int grabOffset = 0;
    };

    void showRecords();
    void onRowMoved(int from, int to);
    void onRecordChanged(int first, int last);
    void ensureVisibleItems();
    AlarmListItem* makeItem(int i);
    int rowY(int i) const;
    int rowAt(int canvasY) const;
    void updateCanvasSize();
    void placeItems();
    void placeAddButton();

    void beginDrag(const QPoint& global);
    void updateDrag(const QPoint& global);
    void endDrag();
    void cancelDrag();
    void slideOthers();
    void slideTo(AlarmListItem* item, int y);

    UiLayer& layer_;
    Requester& requester_;
    AlarmScheduler& scheduler_;
    const QString category_;

    std::optional<EditorContext> editorContext_;
    QPointer<AddDrawer> addDrawer_;
    OpenEditor openEditor_;

    RecordListModel* model_;
    QList<QString> keys_;                  // JSON text of each record
    QList<QPointer<AlarmListItem>> items_; // null until the row is made
    QHash<AlarmListItem*, QVariantAnimation*> slides_;

    QScrollArea* scroll_;
    Canvas* canvas_;
    QPushButton* add_;
    Drag drag_;
};

} // namespace brimbell
