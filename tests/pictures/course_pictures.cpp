// SPDX-License-Identifier: MIT
#include "tests/course/course_page_scenes.h"
#include "tests/pictures/pictures.h"

namespace brimbell::pictures {
namespace {

// The course page's pictures, the README's among them (docs/screenshots/course-*.png).
class CoursePictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void coursePage() {
        test::coursePageScenes([](QWidget* window, const QString& name) { save(window, name); }, 5000);
    }
};

} // namespace

QObject* coursePictures() {
    return new CoursePictures;
}

} // namespace brimbell::pictures

#include "course_pictures.moc"
