/*
 * Builds the panel of buttons and read-only extreme boxes, wires each button to its slot, and
 * holds the last frame applied. The constructor builds the controls and then clears the
 * recording's extremes and change flag, so both start from zero. The neighbouring views are handed
 * over later through setNeighbours, since they are not constructor arguments.
 */
#include "front_panel.h"

#include "link/recording.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

Clist::Clist(const FrontPanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context), recording_(context.recording),
      connection_(context.recording)
{
    buildControls();
    recording_.maxValue = 0.0;
    recording_.minValue = 0.0;
    recording_.segmentsChanged.store(0, std::memory_order_release);
}

Clist::~Clist()
{
    teardown();
}

// Stores the pointers only; until this call the constructor's code has set no neighbour.
void Clist::setNeighbours(Cdata* list, Cpanel* dial, Cwave* graph)
{
    list_ = list;
    dial_ = dial;
    graph_ = graph;
}

void Clist::buildControls()
{
    auto makeBox = [this] {
        // Created as a child of the panel, so Qt deletes the box with it.
        auto* box = new QLineEdit(QStringLiteral("0"), this);
        box->setReadOnly(true);
        return box;
    };
    startButton_ = new QPushButton(QStringLiteral("Start"), this);
    stopButton_ = new QPushButton(QStringLiteral("Stop"), this);
    resetButton_ = new QPushButton(QStringLiteral("Reset"), this);
    exitButton_ = new QPushButton(QStringLiteral("Exit"), this);
    maxLabel_ = new QLabel(QStringLiteral("MAX"), this);
    maxTimeLabel_ = new QLabel(QStringLiteral("Time"), this);
    minLabel_ = new QLabel(QStringLiteral("MIN"), this);
    minTimeLabel_ = new QLabel(QStringLiteral("Time"), this);
    maxValueBox_ = makeBox();
    maxTimeBox_ = makeBox();
    minValueBox_ = makeBox();
    minTimeBox_ = makeBox();
    // Stop starts out disabled, while the other three buttons are enabled from the beginning.
    stopButton_->setEnabled(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(maxLabel_, 0, 0);
    // The label takes column 0 and the box spans columns 1 to 3, matching the four-column button
    // row below.
    grid->addWidget(maxValueBox_, 0, 1, 1, 3);
    grid->addWidget(maxTimeLabel_, 1, 0);
    grid->addWidget(maxTimeBox_, 1, 1, 1, 3);
    grid->addWidget(minLabel_, 2, 0);
    grid->addWidget(minValueBox_, 2, 1, 1, 3);
    grid->addWidget(minTimeLabel_, 3, 0);
    grid->addWidget(minTimeBox_, 3, 1, 1, 3);
    // Empty row 4 takes the spare height, which keeps the boxes at the top and the buttons in row
    // 5 at the bottom.
    grid->setRowStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startButton_);
    buttons->addWidget(stopButton_);
    buttons->addWidget(resetButton_);
    buttons->addWidget(exitButton_);
    // The button layout is made without a parent; adding it here passes its ownership to the grid.
    grid->addLayout(buttons, 5, 0, 1, 4);

    connect(startButton_, &QPushButton::clicked, this, &Clist::onStart);
    connect(stopButton_, &QPushButton::clicked, this, &Clist::onStop);
    connect(resetButton_, &QPushButton::clicked, this, &Clist::onReset);
    connect(exitButton_, &QPushButton::clicked, this, &Clist::onExit);
}

void Clist::applyFrame(const ReadingFrame& frame)
{
    // Clears the change flag with a release store, then keeps a copy of the frame as the one to
    // compare or show from.
    recording_.segmentsChanged.store(0, std::memory_order_release);
    previousFrame_ = frame;
}

void Clist::blankDisplay()
{
    // Zeroes the kept frame and resets the connection's assembler together, so neither carries
    // state over.
    previousFrame_.fill(0);
    connection_.assembler().reset();
}
