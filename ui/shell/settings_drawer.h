// SPDX-License-Identifier: MIT
#pragma once

#include "ui/kit/drawer.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace brimbell {

class NumberBox;
class UiLayer;

// The settings drawer of the main window. Every control writes the settings
// store at once (which saves itself); some also tell the host. The drawer
// holds nothing the store does not hold: it follows the store's changes.
class SettingsDrawer : public Drawer {
    Q_OBJECT
public:
    SettingsDrawer(QWidget* host, UiLayer& layer);

    void showDrawer();
    // Reads "loginAccount" again and shows it in the header.
    void refreshAccount();
    QString account() const { return account_; }

    QCheckBox* runWithSystemBox() const { return runWithSystem_; }
    QCheckBox* miniWithRunBox() const { return miniWithRun_; }
    QCheckBox* turnonAfterEditBox() const { return turnonAfterEdit_; }
    NumberBox* delayMindMinBox() const { return delayMindMin_; }
    QRadioButton* simplifiedButton() const { return simplified_; }
    QRadioButton* traditionalButton() const { return traditional_; }
    QPushButton* switchAccountButton() const { return switchAccount_; }

private:
    QWidget* buildForm();
    void connectControls();
    void followStore();
    void syncFromStore();
    void retranslate();
    void setLanguage(const QString& code);

    UiLayer& layer_;
    QString account_;
    QCheckBox* runWithSystem_;
    QCheckBox* miniWithRun_;
    QCheckBox* turnonAfterEdit_;
    NumberBox* delayMindMin_;
    QRadioButton* simplified_;
    QRadioButton* traditional_;
    QPushButton* switchAccount_;
    QList<QPair<QLabel*, QString>> labels_;
    QLabel* minutesSuffix_;
    bool syncing_ = false;
};

} // namespace brimbell
