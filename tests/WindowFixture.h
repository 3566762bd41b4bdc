// The main window with its project editing dialog, wired as the program wires them, with
// scripted dialogs; and the steps the window tests share: a square lake's shore, the mouse
// on the project map, a run of the interpolator waited for, the contours' vertices.
//
//   struct Window : ::testing::Test, testwin::Desk {
//       void SetUp() override { Show(); }
//   };
#pragma once

#include "app/Dialogs.h"
#include "app/EditProject.h"
#include "app/Unit1.h"

#include "DocBuilder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace testwin {

// A closed square shoreline from 47.0° to 47.1° north and 8.0° to 8.1° east.
inline const testdoc::Pts kSquareShore = {
    {47.0, 8.0, 0}, {47.0, 8.1, 0}, {47.1, 8.1, 0}, {47.1, 8.0, 0}, {47.0, 8.0, 0}};

struct Desk {
    app::ScriptedDialogs dialogs;
    app::TForm1 form;
    app::TEditProjectForm edit{form};

    Desk() {
        form.SetDialogs(&dialogs);
        form.EditProjectForm = &edit;
    }
    void Show() {
        form.show();
        QApplication::processEvents();
    }
    std::string Panel(int i) const { return form.StatusText(i); }
    // A mouse event at pixel `p` of the project map.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, QPointF(p), form.GPXImage->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(form.GPXImage, &e);
    }
    void WaitForTheRun() {
        QElapsedTimer timer;
        timer.start();
        while (form.Interpolating() && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(form.Interpolating());
    }
    // "Interpolate..." and "Start Interpolator", waited for until the chart is there.
    void Interpolate() {
        form.btnActionInterpolateClick();
        QApplication::processEvents();
        form.btnInterpolateClick();
        ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
        ASSERT_TRUE(form.InterpLoaded);
    }
};

// Every vertex of every track segment, as (longitude, latitude), in order.
inline std::vector<std::pair<double, double>> Vertices(const model::TGPX &doc) {
    std::vector<std::pair<double, double>> out;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            for (int i = 0; i < s->Count(); ++i)
                out.emplace_back(s->Get(i)->Longitude, s->Get(i)->Latitude);
    return out;
}

} // namespace testwin
