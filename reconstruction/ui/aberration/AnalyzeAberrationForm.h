#pragma once
// The form of the aberration-analysis window: two panes of a vertical
// splitter, every control at a fixed place with its object name, by which
// the window finds it. The upper pane holds the wave, region and reference
// views, the histogram, the peak search and peak types and the main steps;
// the lower one ("Pull up from below for more control") the single steps,
// the fit settings and the accumulated values.
class QMainWindow;

struct TAnalyzeAberrationForm {
    // Builds every widget on the window (its central widget included) and
    // sets the texts.
    void setupUi(QMainWindow* window);
    void retranslateUi(QMainWindow* window);
};
