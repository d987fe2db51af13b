// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace brimbell {

class Drawer;
class MessageCatalogue;
class Ring;
class SoundCatalogue;

// The form row through which an editor chooses a sound (`ringPicker`). It is
// bound to one value: a ring id (a number, or digit text as stored), or
// empty text / undefined for no sound. The row shows the ring's name, or
// "- 无 -", and a forward arrow; a click opens the panel over the nearest
// drawer or modal dialog around the row (over the whole window when there is
// none). In the panel a sound previews at once; confirming takes the preview
// as the value; closing keeps the value. Every way out stops the preview.
class RingPicker : public QWidget {
    Q_OBJECT
public:
    RingPicker(SoundCatalogue& sounds, MessageCatalogue& catalogue, QWidget* parent = nullptr);
    // Stops every sound: a preview never outlives its form.
    ~RingPicker() override;

    QJsonValue value() const { return value_; }
    void setValue(const QJsonValue& value);
    // What the row shows: the ring's name in the current language, or "- 无 -".
    QString text() const;

    // The panel while it is open, else null.
    Drawer* panel() const;
    bool isPanelOpen() const;
    void openPanel();
    // The value the panel marks; meaningful while the panel is open.
    QJsonValue previewValue() const { return preview_; }

    // Names of the panel's parts, for finding them (findChild). An entry is
    // a button whose "selected" property tells whether it has the check mark.
    static QString entryName(int ringId); // "ringPickerEntry_<id>", 0 for "- 无 -"
    static QString confirmName();         // "ringPickerConfirm"

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The bound value changed by a confirm (not by setValue).
    void valueChanged(const QJsonValue& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The form around the row closing closes the panel and its preview.
    void hideEvent(QHideEvent* event) override;

private:
    // The panel's parts, made by openPanel.
    Drawer* makePanel(QWidget* host);
    QWidget* buildEntryList();
    void addEntry(QVBoxLayout& listLayout, int id, const QString& key);
    QLabel* makeGroupTitle(const QString& group, QWidget* list);
    QWidget* buildFooter(QWidget* parent);

    void selectPreview(const QJsonValue& id);
    void confirm();
    void markPreview();

    const Ring* ringOf(const QJsonValue& id) const;

    // The catalogue may go before this row when a window is torn down.
    QPointer<SoundCatalogue> sounds_;
    MessageCatalogue& catalogue_;
    QJsonValue value_ = QJsonValue::Undefined;
    QJsonValue preview_ = QJsonValue::Undefined;
    QPointer<Drawer> panel_;
    QList<QWidget*> entries_;
    bool hovered_ = false;
};

} // namespace brimbell
