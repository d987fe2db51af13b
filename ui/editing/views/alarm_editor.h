// SPDX-License-Identifier: MIT
#pragma once

#include "ui/editing/views/editor_context.h"
#include "ui/editing/views/form_grid.h"

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace brimbell {

class DigitInputTimeGroup;
class MessageCatalogue;
class MoreOptions;
class RingPicker;
class WorkingCopy;

// The editor form of one alarm kind. It starts from the working copy its
// kind makes of the record (or the new-alarm defaults), shows "名称：", the
// kind's own rows, "铃声：" and the more-options section, and a check-mark
// button below that saves: the kinds with a time list 50 ms after the
// click, the others at once. A save checks the form (a failed check shows
// its toast and sends nothing), sends the record to the service and, when
// the service took it, reports done and asks the group's list to reload.
class AlarmEditor : public QWidget {
    Q_OBJECT
public:
    // The editor registered under name ("day", "week", "month", "year",
    // "halfOrOne", "countDown"); null for any other name.
    static AlarmEditor* create(const QString& name, const EditorContext& context, const QString& category,
                               const std::optional<QJsonObject>& alarmInfo, QWidget* parent = nullptr);

    ~AlarmEditor() override;

    QString kind() const { return kind_; }
    QString category() const { return category_; }
    const std::optional<QJsonObject>& alarmInfo() const { return alarmInfo_; }
    WorkingCopy& workingCopy() const { return *copy_; }

    QLineEdit* nameEdit() const { return name_; }
    RingPicker* ringPicker() const { return ring_; }
    MoreOptions* moreOptions() const { return more_; }
    QPushButton* saveButton() const { return save_; }
    // The "一次" box and the time list, where the kind has them.
    QCheckBox* onceCheck() const { return once_; }
    DigitInputTimeGroup* timeGroup() const { return times_; }
    // Whether the "只响：" row is on show.
    bool isOnceRowShown() const;
    // A request is on its way; the save button waits for its answer.
    bool isSaving() const { return saving_; }

    // What a click on the save button does.
    void save();

Q_SIGNALS:
    void done();

protected:
    AlarmEditor(const EditorContext& context, const QString& kind, const QString& category,
                const std::optional<QJsonObject>& alarmInfo, QWidget* parent);

    // Builds the whole form; the kinds call it at the end of their
    // constructors, so that addKindRows runs on the finished kind.
    void buildForm();
    // The rows between "名称：" and "铃声：".
    virtual void addKindRows(FormGrid& form) = 0;
    // Brings the kind's rows in line with the working copy (check boxes,
    // rows that hide); runs after every change of the copy.
    virtual void syncRows() {}

    // Shared rows.
    void addTimeRow(FormGrid& form);
    void addOnceRow(FormGrid& form);
    // A check box bound to a boolean field of the copy. text: a catalogue
    // key when translate, else shown as it is.
    QCheckBox* boundCheck(const QString& field, const QString& text, bool translate);
    void syncCheck(QCheckBox* box, const QString& field) const;

    const EditorContext& context() const { return context_; }
    MessageCatalogue& catalogue() const;
    FormGrid& form() const { return *form_; }

private:
    void submit();
    void syncAll();

    EditorContext context_;
    QString kind_;
    QString category_;
    std::optional<QJsonObject> alarmInfo_;
    WorkingCopy* copy_;
    QWidget* formHost_ = nullptr;
    std::unique_ptr<FormGrid> form_;
    QLineEdit* name_ = nullptr;
    RingPicker* ring_ = nullptr;
    MoreOptions* more_ = nullptr;
    QPushButton* save_ = nullptr;
    QCheckBox* once_ = nullptr;
    int onceRow_ = -1;
    DigitInputTimeGroup* times_ = nullptr;
    int pendingSave_ = 0;
    bool saving_ = false;
};

} // namespace brimbell
