// SPDX-License-Identifier: MIT
#include "tests/editing/calendar_page_fixture.h"
#include "tests/pictures/pictures.h"

using namespace calendar_fixture;

namespace brimbell::pictures {
namespace {

// The calendar page against a real service of its own, signed in, with a
// few reminders: the month in both languages at two sizes, then today's
// drawer, its edit form and the delete question in traditional Chinese.
class CalendarPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        service_ = std::make_unique<ServiceProcess>();
        QVERIFY2(service_->start(), qPrintable(service_->error()));
    }
    void cleanupTestCase() { service_.reset(); }

    void calendarPage() {
        SignedIn s(*service_, QStringLiteral("calendar.pictures@mail.example"), QSize(680, 380));
        QVERIFY2(s.error.isEmpty(), qPrintable(s.error));
        QVERIFY(s.makePage());
        const QDate today = s.today();
        QVERIFY(s.storeSampleMonth());
        for (const QString& lang : {QStringLiteral("zh-CN"), QStringLiteral("zh-TW")}) {
            s.layer->catalogue().setLanguage(lang);
            for (const QSize size : {QSize(680, 380), QSize(1860, 1000)}) {
                s.window->resize(size);
                s.page->resize(size);
                save(s.window.get(), QStringLiteral("calendar-%1-%2").arg(lang).arg(size.width()));
            }
        }
        s.window->resize(760, 560);
        s.page->resize(760, 560);
        CalendarDayView* day = s.openDay(today);
        QVERIFY(day);
        QTRY_VERIFY(day->isSettled());
        save(s.window.get(), QStringLiteral("calendar-day"));
        day->openEdit(1);
        QTRY_VERIFY(day->form()->isSettled());
        save(s.window.get(), QStringLiteral("calendar-form"));
        day->form()->closeDrawer();
        day->askDelete(0);
        QTRY_VERIFY(day->confirmation()->isSettled() && day->form()->isSettled());
        save(s.window.get(), QStringLiteral("calendar-delete"));
    }

private:
    std::unique_ptr<ServiceProcess> service_;
};

} // namespace

QObject* calendarPictures() {
    return new CalendarPictures;
}

} // namespace brimbell::pictures

#include "calendar_pictures.moc"
