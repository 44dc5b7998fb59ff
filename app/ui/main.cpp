// elutrix: the desktop program.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <optional>

#include "app/Environment.h"
#include "app/ExeLog.h"
#include "app/Lifecycle.h"
#include "app/Options.h"
#include "app/Settings.h"
#include "app/Timers.h"
#include "app/ui/MainForm.h"
#include "app/ui/PromptBox.h"
#include "app/ui/StopSignals.h"
#include "chromatogram/ui/ChromWindows.h"
#include "records/Register.h"
#include "records/foreign/Definitions.h"
#include "app/ui/RecordText.h"
#include "app/ui/SingleInstance.h"
#include "auto/ui/ScriptWindows.h"
#include "chromatogram/ChromOptions.h"
#include "chromatogram/acq/AcqChannel.h"
#include "core/Services.h"
#include "core/UiThread.h"
#include "net/DriverSettings.h"
#include "core/DocumentOps.h"
#include "net/Channels.h"
#include "net/Detect.h"
#include "net/Detection.h"
#include "net/DynAddrServer.h"
#include "net/Modules.h"
#include "platform/vxdrv/SocketDeviceFiles.h"
#include "platform/vxdrv/SocketPath.h"

namespace elx {
namespace {

// Every exception is caught before it reaches the event loop: the operator sees its text in an
// error box, which the log keeps too.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, e.what());
    } catch (...) {
      Ask(TPromptKind::Error, "Unknown error");
    }
    return false;
  }
};

// One line of text from the operator (the scripts' Readln); texts are Windows-1252 bytes.
bool InputBox(std::string_view caption, std::string_view prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(QApplication::activeWindow(), FromRecordText(std::string(caption)),
                                             FromRecordText(std::string(prompt)), QLineEdit::Normal,
                                             FromRecordText(value), &ok);
  if (ok) value = ToRecordText(text);
  return ok;
}

// The application directory (ini file, LOG, databases): --appdir, else the environment variable
// ELUTRIX_APPDIR, else the executable's directory when it is writable, else a folder in the
// user's data directory.
void ChooseAppDir(const QString& option) {
  QString dir = option;
  if (dir.isEmpty()) dir = qEnvironmentVariable("ELUTRIX_APPDIR");
  if (dir.isEmpty() && access(AppDir().c_str(), W_OK) != 0)
    dir = QDir::homePath() + "/.local/share/Elutrix";
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  SetAppDir(QDir(dir).absolutePath().toStdString());
}

// The options as the chromatogram documents read them.
void ApplyDocumentOptions(const TOptions& o) {
  TChromOptions& c = ChromOptions();
  c.DataDir = o.DataDir;
  c.TemplatesDir = o.TemplateDir;
  c.AutofixData = o.AutofixData;
  c.VexnetPointTimeInterval = o.VexnetPointTimeInterval;
  c.UVDetAddr = std::to_string(o.Work.UVDetAddr);
  c.ShouldUpdateMethodPeakFromDataPeak = o.ShouldUpdateMethodPeakFromDataPeak;
  c.SimulatingData = o.SimulatingData;
}

// The program's options.
struct TCommandLine {
  QCommandLineParser Parser;
  QCommandLineOption Help = Parser.addHelpOption();
  QCommandLineOption Version{{"v", "version"}, "Displays version information."};
  QCommandLineOption Screenshot{"screenshot", "Render the main window after start-up to a PNG file and exit.", "FILE"};
  QCommandLineOption AppDir{"appdir", "The application directory (ini file, LOG, databases).", "DIR"};

  TCommandLine() {
    Parser.setApplicationDescription("Elutrix chromatography data station");
    Parser.addOption(Version);
    Parser.addOption(Screenshot);
    Parser.addOption(AppDir);
    Parser.addPositionalArgument("files", "Documents to open.", "[FILE...]");
  }
};

void PrintVersion() { std::printf("elutrix (Elutrix) %s\n", ELX_VERSION); }

// --help and --version print and end before the windows' application object exists, so that
// they need no display. Qt's own options (-platform, -reverse, ...) are not ours to bundle, so
// single-dash words are read as one option here.
std::optional<int> AnswerWithoutDisplay(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  TCommandLine cli;
  cli.Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  cli.Parser.parse(arguments);
  // Qt's own options are listed by the windows' application object: offscreen, it needs no display.
  if (cli.Parser.isSet("help-all") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!cli.Parser.isSet(cli.Help) && !cli.Parser.isSet(cli.Version)) return std::nullopt;
  QCoreApplication core(argc, argv);
  if (cli.Parser.isSet(cli.Version)) {
    PrintVersion();
  } else {
    const QByteArray help = cli.Parser.helpText().toLocal8Bit();
    std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerWithoutDisplay(argc, argv)) return *answered;
  SetUiThread();
  TApplication app(argc, argv);
  QApplication::setApplicationName("Elutrix");
  QApplication::setApplicationVersion(ELX_VERSION);

  TCommandLine options;
  QCommandLineParser& cli = options.Parser;
  const QCommandLineOption& screenshot = options.Screenshot;
  const QCommandLineOption& appDir = options.AppDir;
  cli.process(app);
  if (cli.isSet(options.Version)) {
    PrintVersion();
    return 0;
  }
  ChooseAppDir(cli.value(appDir));

  RegisterRecordTypes();
  // The export/import definitions live in the application directory, loaded on first use.
  SetForeignDefinitionsFolder(AppDir());
  Services().Now = SystemNow;
  Services().Ticks = SystemTicks;
  // Error boxes go to the log too; a screenshot run waits on no box (the error goes to the status
  // line and makes the exit status 1).
  TPromptBoxes prompts;
  prompts.Install();
  prompts.SetUnattended(cli.isSet(screenshot));
  Services().InputQuery = InputBox;
  // Waits for the network keep the windows alive.
  Services().ProcessEvents = [] { QApplication::processEvents(QEventLoop::AllEvents, 10); };
  SetOptionsApplier(ApplyDocumentOptions);

  // The network driver is the driver daemon, reached over its socket: the settings file beside
  // the other settings may name the socket; VXNET_SOCKET overrides it.
  Services().DriverSettingsFile = AppDir() + "/VX_DRV.INI";
  TVXDriverSettings driverSettings;
  LoadDriverSettings(driverSettings);
  vxdrv::TSocketDeviceFiles deviceFiles(vxdrv::VXNetSocketPath(driverSettings.SocketPath));
  deviceFiles.SetDaemonProgram(ExecutableDir() + "/vxnetd");
  Services().DeviceFiles = &deviceFiles;
  struct TForgetDeviceFiles {
    ~TForgetDeviceFiles() { Services().DeviceFiles = nullptr; }
  } forgetDeviceFiles;

  // Named before the current directory moves to the application directory.
  TInstanceRequest open{TInstanceRequestCode::OpenFiles, {}};
  for (const QString& f : cli.positionalArguments())
    open.Texts.push_back(QFileInfo(f).absoluteFilePath().toStdString());

  TSingleInstance instance;
  std::unique_ptr<TMainForm> main;
  // Asked to end by a signal (the session, a service manager, Ctrl+C): nobody may be there to
  // answer, so nothing is asked and nothing is saved (the documents with changes are named in the
  // log), and the program goes down the orderly way, its log written to the end.
  bool stopAsked = false;
  TStopSignals stopSignals([&main, &stopAsked](int sig) {
    LogLine(std::string("Asked to end by signal ") + (sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT"));
    if (main) main->CommitData(false);
    stopAsked = true;
    QApplication::exit(0);
  });
  TLifecycleSteps steps;
  steps.DefineEnvironment = [] { DefineStartupEnvironment(); };
  steps.OpenLog = [] { OpenSystemLog(); };
  steps.HandOver = [&] {
    switch (instance.HandOver(open)) {
      case TSingleInstance::THandOver::Handed: return true;
      case TSingleInstance::THandOver::Refused:
        LogLine("ERR: Not handed to a running program, started on its own: " + instance.Why());
        break;
      case TSingleInstance::THandOver::NobodyRunning: break;
    }
    if (!instance.Listen()) LogLine("ERR: Cannot listen for later starts of the program: " + instance.Why());
    return false;
  };
  // The channel names and the running flag for other programs of the workstation.
  TChannelSharedBlock channelBlock;
  // The module collection: the device database of the application directory and the devices on
  // the network, worked on by every main tick.
  std::unique_ptr<TModules> modules;
  std::unique_ptr<TChannels> channels;
  steps.CreateMainWindow = [&] {
    main = std::make_unique<TMainForm>();
    prompts.ShowError = [&main](const std::string& text) {
      if (main) main->statusBar()->showMessage(QString::fromStdString(text));
    };
    channelBlock.SetRunning(true);
    main->resize(1100, 720);
    main->InstallWindows();
    TAcqEnvironment acq;
    acq.Channels = [&channels] { return channels.get(); };
    RegisterChromatogramWindows(*main, acq);
  };
  steps.LoadOptions = [] { LoadOptions(); };
  std::unique_ptr<QLabel> detectInfo;
  // The dynamic address server, made by its menu command and kept until the devices stop; its
  // periodic step runs every 4000 ms from then on.
  std::unique_ptr<TVXDynAddrServer> addrServer;
  static const char kAddrServerTick = 0;
  auto addrServerTick = [&addrServer] {
    TVXDynAddrServer* server = addrServer.get();
    return TTimerCallback{server, &kAddrServerTick, [server](TTimerProc&) { server->ServerTick(); }};
  };
  steps.StartDevices = [&] {
    const TOptions& o = Options();
    TModulesSettings ms;
    ms.DevMode = o.DevMode <= uint8_t(TDeviceMode::dmUnspecified) ? TDeviceMode(o.DevMode) : TDeviceMode::dmVexnet;
    ms.DefPortName = o.DefPortName;
    ms.ShouldAutoScanForModules = o.ShouldAutoScanForModules;
    ms.PropertyLogging = o.PropertyLogging;
    ms.MaxVXAddr = o.MaxVXAddr;
    modules = std::make_unique<TModules>(AppDir(), ms);
    channels = std::make_unique<TChannels>(*modules, &channelBlock);
    // New documents take their data lines from the detectors of their channel.
    InstallAcqChannels(channels.get());
    InstallDetection(*modules);
    // "Detecting modules..." while a detection probes the network.
    DetectInfoWindow().Show = [&detectInfo, &main](std::string_view text) {
      if (!detectInfo) {
        detectInfo = std::make_unique<QLabel>();
        detectInfo->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
        detectInfo->setWindowTitle(QStringLiteral("Information"));
        detectInfo->setMargin(24);
      }
      detectInfo->setText(QString::fromUtf8(text.data(), int(text.size())));
      detectInfo->adjustSize();
      if (main) detectInfo->move(main->geometry().center() - detectInfo->rect().center());
      detectInfo->show();
    };
    DetectInfoWindow().Hide = [&detectInfo] {
      if (detectInfo) detectInfo->hide();
    };
    // After every detection the channels take the devices found.
    DetectionHooks().AfterMerge = [&channels](TModules&) {
      if (channels) channels->EnsureNetworkChannel();
    };
    main->SetCommand(QStringLiteral("Vexnet DynAddr Server"), [&] {
      try {
        if (!addrServer) {
          addrServer = std::make_unique<TVXDynAddrServer>([&modules] { return modules ? modules->Driver() : nullptr; });
          Timers().AddTimer(int32_t(kDynAddrTickMs), addrServerTick());
        }
        addrServer->StartServer();
      } catch (const std::exception& e) {
        Ask(TPromptKind::Error, e.what());
      }
      // What the server sees goes to the log.
      main->ShowLogWindow();
    });
    main->SetCommand(QStringLiteral("&Autodetect"), [&modules] {
      TAutodetectUI ui;
      ui.BrowseDevices = [](TModules& m) { Browse(m.Devices()); };
      try {
        Autodetect(*modules, ui);
      } catch (const std::exception& e) {
        Ask(TPromptKind::Error, e.what());
      }
    });
    main->SetDeviceWork([&modules] { modules->DoTimer(); }, [&modules] { return modules->AnyDetecting(); });
  };
  steps.StopDevices = [&] {
    if (main) main->SetDeviceWork({}, {});
    if (addrServer) {
      Timers().RemoveTimer(addrServerTick());
      addrServer.reset();
    }
    DetectionHooks().AfterMerge = {};
    DetectInfoWindow() = {};
    detectInfo.reset();
    InstallAcqChannels(nullptr);
    channels.reset();
    modules.reset();
  };
  steps.BuildMenus = [&] {
    main->ApplyOptions(Options());
    InstallScriptWindows(
        *main, [] { return ScriptsDirOf(Options().DataDir); }, [&channels] { return ScriptsActiveChannel(channels.get()); });
  };
  int shotStatus = 0;
  bool shotTaken = false;
  // The picture of what the operator sees once the program has started: the main window, with the
  // dialog that waits for an answer (the set-up of a new acquisition, say) drawn over it. Taken
  // from a timer armed before the first file opens, so that a dialog the start brings up does not
  // hold it; leaving then ends every event loop, that dialog's too.
  auto takeScreenshot = [&] {
    const QString file = QFileInfo(QDir(QString::fromStdString(GetEnvVar("StartDir").value_or(""))),
                                   cli.value(screenshot))
                             .absoluteFilePath();
    QPixmap picture = main->grab();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != main.get()) {
      QPainter painter(&picture);
      const QPixmap dialog = modal->grab();
      painter.drawPixmap((picture.width() - dialog.width()) / 2, (picture.height() - dialog.height()) / 2, dialog);
    }
    if (!picture.save(file, "PNG")) {
      std::fprintf(stderr, "elutrix: cannot write %s\n", file.toLocal8Bit().constData());
      shotStatus = 1;
    }
    // A start that failed (a file that did not open) is no success; nothing is asked on the
    // way out.
    if (prompts.ErrorCount() > 0) shotStatus = 1;
    shotTaken = true;
    QApplication::exit(0);
  };
  steps.ShowMainWindow = [&] {
    main->show();
    if (cli.isSet(screenshot)) QTimer::singleShot(200, main.get(), takeScreenshot);
    instance.OnRefused = [](const std::string& why) { LogLine("ERR: Refused a connection: " + why); };
    // The file menu handler loads the recent files and opens the first argument.
    std::vector<std::string> commandLine{"elutrix"};
    commandLine.insert(commandLine.end(), open.Texts.begin(), open.Texts.end());
    main->Started(commandLine);
    // The files of later starts, one after another from here on.
    instance.SetOpener([&main](const std::string& f) { main->OpenDocument(QString::fromStdString(f)); });
  };
  steps.RunLoop = [&] {
    // The picture may have been taken while the start waited in a dialog.
    if (shotTaken) return shotStatus;
    // Asked to end before the loop ran (while the start waited in a dialog, say).
    if (stopAsked) return 0;
    const int loop = QApplication::exec();
    return loop != 0 ? loop : shotStatus;
  };
  steps.SaveOptions = [] { SaveOptions(); };
  steps.DestroyMainWindow = [&] {
    prompts.ShowError = nullptr;
    main.reset();
    channelBlock.SetRunning(false);
    // Saved when they were changed (the predefined formats added to a new folder, for one).
    ReleaseForeignDefinitions();
  };
  steps.FreeTimers = [] { FreeTimers(); };
  steps.CloseLog = [] { CloseSystemLog(); };
  steps.Report = [](const std::string& text) {
    LogLine("ERR: " + text);
    std::fprintf(stderr, "elutrix: %s\n", text.c_str());
  };
  return RunLifecycle(steps);
}

}  // namespace
}  // namespace elx

int main(int argc, char** argv) { return elx::Run(argc, argv); }
