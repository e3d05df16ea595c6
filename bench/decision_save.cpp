// One decision on the processing screen of a large organisation: the stage
// test on a clicked request, 确认操作, 保存 (the post and the re-read of the
// whole list into the grid, to its last row), beside a bare QSqlQuery loop
// reading the same rows. Runs the real screen on Qt's offscreen platform.
//
//   decision_save --engine sqlite --server FILE
//   decision_save --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTextStream>

#include "bench_support.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/request_stage.h"
#include "recording/recording_toolkit.h"
#include "screen_opening.h"
#include "workflow/request_processing.h"

namespace {

const QString kStatement = QStringLiteral("select * from viw事物");
const QString kSaved = QStringLiteral("确认成功,进入下一环节!");
constexpr double kTargetRatio = 1.4;
constexpr int kDecisions = 5;

// A request, counted from the end of the list, that waits at a stage with a
// deciding position; the user becomes a holder of that position.
int pickDecidableRequest(DataSet &list, int skip)
{
    for (int row = list.recordCount() - 1 - skip; row >= 0; --row) {
        list.moveTo(row);
        const RequestStage stage(list.number(QStringLiteral("环节")));
        if (!stage.isDecidable())
            continue;
        const QString holder = list.text(stage.positionColumn());
        if (holder.isEmpty())
            continue;
        LoginPosition = holder;
        return row;
    }
    qFatal("no request to decide");
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);

    ScreenBench bench(target);
    RecordingToolkit &boxes = bench.boxes;
    DataModule &module = bench.module;

    bareRead(module.connection(), kStatement);

    RequestProcessingDialog screen;
    screen.show();
    auto *save = screen.findChild<QPushButton *>(QStringLiteral("saveButton"));
    auto *decide = screen.findChild<QPushButton *>(QStringLiteral("confirmButton"));
    auto *decision = screen.findChild<QComboBox *>(QStringLiteral("decisionBox"));

    // The reference read and the decision take turns, so both meet the same
    // load of the machine.
    std::vector<double> bareTimes;
    std::vector<double> times;
    for (int decided = 0; decided < kDecisions; ++decided) {
        bareTimes.push_back(secondsOf([&] { bareRead(module.connection(), kStatement); }));
        screen.requests.moveTo(pickDecidableRequest(screen.requests, decided));
        decision->setEditText(LoginPosition + QStringLiteral("确认"));
        boxes.clear();
        // The user's work: the click, 确认操作, 保存; then the list, read in
        // the background, until its last row is there again.
        times.push_back(secondsOf([&] {
            screen.testStageOfClickedRequest(GridColumn{QStringLiteral("Ygh")});
            decide->click();
            save->click();
            screen.requests.fetchAll();
        }));
        if (boxes.texts() != QStringList{kSaved})
            qFatal("the decision was not saved: %s", qPrintable(boxes.texts().join(u'/')));
    }
    const double bare = median(bareTimes);
    const double saved = median(times);

    const double ratio = saved / bare;
    printFigure(target.engineLabel, QStringLiteral("one decision saved plus the list re-read"), secondsText(saved),
                QStringLiteral("bare QSqlQuery loop %1").arg(secondsText(bare)), ratioText(ratio),
                QStringLiteral("≤ 1.4 ×"), ratio <= kTargetRatio);
    return 0;
}
