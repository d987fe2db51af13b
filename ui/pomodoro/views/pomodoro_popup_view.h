// SPDX-License-Identifier: MIT
#pragma once

#include <QJsonValue>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brimbell {

class DragArea;
class IconButton;
class SoundCatalogue;
class TomatoIcon;
class UiLayer;

// What a pomodoro popup window shows at the end of a phase: over a dark
// background, a drag strip with a close sign, the picture (the good tomato
// and "+1" after a focus phase, the rest picture after a break), the title,
// and after a focus phase a button that starts the break. The phase's sound
// repeats until the popup is answered or goes.
class PomodoroPopupView : public QWidget {
    Q_OBJECT
public:
    static constexpr int dragStripHeight = 28;

    PomodoroPopupView(UiLayer& layer, SoundCatalogue& sounds, QWidget* parent = nullptr);
    ~PomodoroPopupView() override;

    QString popupId() const { return popupId_; }
    QString kind() const { return kind_; }
    QString focusLabel() const { return focusLabel_; }
    QString breakLabel() const { return breakLabel_; }
    QJsonValue ringId() const { return ringId_; }
    QString titleText() const;

    void onCloseClicked();
    void onBreakClicked();
    // Stops every sound, then tells the main window (payload popup_id).
    void stopAndNotify(const QString& event);

    DragArea* dragStrip() const { return strip_; }
    IconButton* closeButton() const { return close_; }
    QPushButton* breakButton() const { return break_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* plusOne() const { return plusOne_; }
    TomatoIcon* picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void readStartParams();
    void retranslate();

    UiLayer& layer_;
    SoundCatalogue& sounds_;
    QString popupId_;
    QString kind_ = QStringLiteral("focus");
    QString focusLabel_;
    QString breakLabel_;
    QJsonValue ringId_ = QJsonValue::Null;
    bool answered_ = false;

    DragArea* strip_ = nullptr;
    IconButton* close_ = nullptr;
    TomatoIcon* picture_ = nullptr;
    QLabel* plusOne_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* break_ = nullptr;
};

} // namespace brimbell
