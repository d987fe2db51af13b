// SPDX-License-Identifier: MIT
#include "host/host_commands.h"

#include "host/commands/settings_files.h"
#include "host/commands/system_actions.h"
#include "host/host_bridge.h"

#include <memory>

namespace brimbell {

namespace {

// Connects command names on a bridge to the window callbacks, settings, system actions and
// template files gathered in a Context. Installing registers one lambda per name, together with
// the arguments it expects. When a call arrives, its lambda takes the typed arguments out of the
// HostCall by name, runs the matching member of the Context and answers through the HostReply. The
// lambdas share a single Context, which holds references as well as callbacks, so the objects
// behind it have to live as long as commands can arrive.
ArgumentDescriptor text(const char16_t* name) {
    return {QString::fromUtf16(name), ArgType::Text};
}

} // namespace

// Only fills the bridge's table: nothing in the Context is called until a command comes in. The
// settings, system and templates members are references, so the caller keeps ownership of those
// objects.
void HostCommands::install(HostBridge& bridge, Context context) {
    // Each lambda copies this pointer, so the Context outlives install and is freed with the last
    // handler that holds it.
    auto ctx = std::make_shared<Context>(std::move(context));
    // Shared answer for commands with no value to return. It is sent after the action has returned
    // and passes on no outcome of that action.
    const auto done = [](const HostReply& reply) { reply(HostResult::ok()); };

    // Closing is a request: HostApp looks the label up in its shell, and the main window's close
    // listener turns the request into a hide.
    bridge.registerCommand(QStringLiteral("close_window"), {text(u"label")},
                           [ctx, done](const HostCall& call, HostReply reply) {
                               ctx->closeWindow(call.text(QStringLiteral("label")));
                               done(reply);
                           });
    // With HostApp's default callback the 0 goes to QCoreApplication::exit, so the event loop ends
    // and runHost returns 0.
    bridge.registerCommand(QStringLiteral("quit_app"), {}, [ctx](const HostCall&, HostReply) {
        // Never answers: the process ends.
        ctx->exit(0);
    });
    bridge.registerCommand(QStringLiteral("hide_main_window"), {},
                           [ctx, done](const HostCall&, HostReply reply) {
                               ctx->hideMainWindow();
                               done(reply);
                           });
    bridge.registerCommand(QStringLiteral("show_main_window"), {},
                           [ctx, done](const HostCall&, HostReply reply) {
                               ctx->showMainWindow();
                               done(reply);
                           });
    bridge.registerCommand(
        QStringLiteral("read_setting"), {text(u"name")}, [ctx](const HostCall& call, HostReply reply) {
            reply(HostResult::ok(ctx->settings.readSetting(call.text(QStringLiteral("name")))));
        });
    bridge.registerCommand(QStringLiteral("write_setting"), {text(u"name"), text(u"content")},
                           [ctx, done](const HostCall& call, HostReply reply) {
                               ctx->settings.writeSetting(call.text(QStringLiteral("name")),
                                                          call.text(QStringLiteral("content")));
                               done(reply);
                           });
    // The directory is asked for on each call, not remembered from the time of installation.
    bridge.registerCommand(QStringLiteral("get_app_dir"), {},
                           [ctx](const HostCall&, HostReply reply) { reply(HostResult::ok(ctx->appDir())); });
    // The handler fetches both numbers by name, so the names here and in the lambda must stay the
    // same. HostApp stores through the same settings method when the window's inner size changes.
    bridge.registerCommand(
        QStringLiteral("save_main_window_size"),
        {{QStringLiteral("width"), ArgType::Int32}, {QStringLiteral("height"), ArgType::Int32}},
        [ctx, done](const HostCall& call, HostReply reply) {
            ctx->settings.saveMainWindowSize(call.int32(QStringLiteral("width")),
                                             call.int32(QStringLiteral("height")));
            done(reply);
        });
    bridge.registerCommand(QStringLiteral("set_run_with_system"),
                           {{QStringLiteral("enabled"), ArgType::Bool}},
                           [ctx, done](const HostCall& call, HostReply reply) {
                               ctx->system.setRunWithSystem(call.boolean(QStringLiteral("enabled")));
                               done(reply);
                           });
    bridge.registerCommand(QStringLiteral("exec_command"), {text(u"cmd")},
                           [ctx, done](const HostCall& call, HostReply reply) {
                               ctx->system.execCommand(call.text(QStringLiteral("cmd")));
                               done(reply);
                           });
    bridge.registerCommand(QStringLiteral("shutdown_system"), {},
                           [ctx, done](const HostCall&, HostReply reply) {
                               ctx->system.shutdownSystem();
                               done(reply);
                           });
    bridge.registerCommand(QStringLiteral("restart_system"), {},
                           [ctx, done](const HostCall&, HostReply reply) {
                               ctx->system.restartSystem();
                               done(reply);
                           });
    bridge.registerCommand(QStringLiteral("open_external_url"), {text(u"url")},
                           [ctx, done](const HostCall& call, HostReply reply) {
                               ctx->system.openExternalUrl(call.text(QStringLiteral("url")));
                               done(reply);
                           });
    // The template travels as raw bytes, unlike the values answered through ok(). The error text
    // is used only when read() returns false.
    bridge.registerCommand(QStringLiteral("read_course_template"), {},
                           [ctx](const HostCall&, HostReply reply) {
                               QByteArray bytes;
                               QString error;
                               if (ctx->templates.read(&bytes, &error))
                                   reply(HostResult::raw(bytes));
                               else
                                   reply(HostResult::fail(error));
                           });
    // The template arrives as the body of the call, not as a named argument, which is why the
    // argument list is empty and the raw-body flag is set.
    bridge.registerCommand(
        QStringLiteral("save_course_template"), {},
        [ctx](const HostCall& call, HostReply reply) {
            QString error;
            // A null pointer tells save() that no body came, which keeps that case apart from a
            // body of zero bytes. The pointer leads into the call object, so it must not be kept
            // after the call.
            if (ctx->templates.save(call.hasRawBody ? &call.rawBody : nullptr, &error))
                reply(HostResult::ok());
            else
                reply(HostResult::fail(error));
        },
        /*rawBody=*/true);
    bridge.registerCommand(QStringLiteral("reset_course_template"), {},
                           [ctx](const HostCall&, HostReply reply) {
                               QString error;
                               // The result has three cases: no value is a failure with its error
                               // text, while true and false are both successful answers.
                               const std::optional<bool> removed = ctx->templates.reset(&error);
                               // Tests whether there is a value, not what it is: a result holding
                               // false is answered with ok(false), not with a failure.
                               if (removed)
                                   reply(HostResult::ok(*removed));
                               else
                                   reply(HostResult::fail(error));
                           });
    bridge.registerCommand(QStringLiteral("export_course_template"),
                           {{QStringLiteral("data"), ArgType::ByteList}, text(u"fileName")},
                           [ctx](const HostCall& call, HostReply reply) {
                               // The outcome comes through a callback, which holds its own copy of
                               // reply so that it can still answer after this handler has
                               // returned. As with the reset, an empty optional is a failure and a
                               // false value is a normal answer.
                               ctx->templates.exportTemplate(
                                   call.bytes(QStringLiteral("data")), call.text(QStringLiteral("fileName")),
                                   ctx->saveDialog, [reply](std::optional<bool> saved, const QString& error) {
                                       if (saved)
                                           reply(HostResult::ok(*saved));
                                       else
                                           reply(HostResult::fail(error));
                                   });
                           });
}

} // namespace brimbell
