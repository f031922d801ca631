#pragma once
// Shows the profile of every line trace in a graph window of its own
// ("LineTrace <image>"), plotted against the calibrated distance along the
// trace and redrawn whenever the profile changes (a profile of the same
// length keeps the graph's view); the graph's cursor and rulers mark their
// samples on the trace. Call once at start.
class TGraphWindow;
class TLineTrace;

void InstallLineTraceGraphs();
// The graph window of a trace, or null (closed or never opened).
TGraphWindow* LineTraceGraphWindow(const TLineTrace* trace);
