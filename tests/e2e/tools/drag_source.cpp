// A drag source for the real-window tests: a small window that starts a drag when pressed,
// carrying local files, picture data or text, and prints how the drop ended ("copy",
// "ignore", ...), and on its error output "drag started" when the drag begins; it ends a
// few seconds after the drop. Usage:
//   drag_source --files FILE...      a URI list of local files
//   drag_source --data TYPE FILE     FILE's bytes as data of the given type
//   drag_source --text TEXT          plain text
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

constexpr int kStayAfterDropMs = 5000;

const char* ActionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

std::unique_ptr<QMimeData> DataFrom(const QStringList& args) {
    auto data = std::make_unique<QMimeData>();
    if (args.size() >= 2 && args[0] == QLatin1String("--files")) {
        QList<QUrl> urls;
        for (qsizetype i = 1; i < args.size(); ++i) {
            urls << QUrl::fromLocalFile(args[i]);
        }
        data->setUrls(urls);
    } else if (args.size() == 3 && args[0] == QLatin1String("--data")) {
        QFile file(args[2]);
        if (!file.open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        data->setData(args[1], file.readAll());
    } else if (args.size() == 2 && args[0] == QLatin1String("--text")) {
        data->setText(args[1]);
    } else {
        return nullptr;
    }
    return data;
}

class Source : public QWidget {
public:
    explicit Source(std::unique_ptr<QMimeData> data) : data_(std::move(data)) {
        setWindowTitle(QStringLiteral("drag_source"));
        setFixedSize(80, 60);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, QColor(250, 200, 40));
        setPalette(colours);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !data_) {
            return;
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(data_.release());
        // Tells the test that the drag runs: the pointer's moves are the drag's from here.
        std::fprintf(stderr, "drag started\n");
        std::fflush(stderr);
        const Qt::DropAction result =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", ActionName(result));
        std::fflush(stdout);
        // The drag's data stays with this program: the target fetches it after the drop.
        QTimer::singleShot(kStayAfterDropMs, qApp, &QApplication::quit);
    }

private:
    std::unique_ptr<QMimeData> data_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::unique_ptr<QMimeData> data = DataFrom(app.arguments().mid(1));
    if (!data) {
        std::fprintf(stderr,
                     "usage: drag_source --files FILE... | --data TYPE FILE | --text TEXT\n");
        return 2;
    }
    Source source(std::move(data));
    source.move(20, 20);
    source.show();
    return app.exec();
}
