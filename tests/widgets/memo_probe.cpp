// Shows the real window and saves its memo, as designed, through the real save dialog to
// PATH, printing each message box as it is shown, so that a test can run it as an
// unprivileged user: as root every file is writable and access errors never show.
//   memo_probe PATH [MEMO]
// prints "box <text>" for each message and "done" once the save has ended. With MEMO the
// memo holds that file's bytes (lines ending in CR LF) instead of its designed text.
#include "printing_sink.h"
#include "qt/form1.h"
#include "ui_form1.h"

#include <cstdio>
#include <string_view>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: memo_probe PATH [MEMO]\n");
        return 2;
    }
    InitializeApplication();
    PrintingSink sink;
    const QString path = QFile::decodeName(argv[1]);
    {
        Form1Window form;
        if (argc == 3) {
            QFile memo(QFile::decodeName(argv[2]));
            if (!memo.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[2]);
                return 2;
            }
            const QByteArray text = memo.readAll();
            form.ui->Memo1->Clear();
            form.ui->Memo1->SetLine(0, std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        }
        form.show();
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            answer.stop();
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            static_cast<QDialog*>(dialog)->accept();
        });
        answer.start(10);
        form.ui->Savetofile1->trigger();
        std::printf("done\n");
    }
    return 0;
}
