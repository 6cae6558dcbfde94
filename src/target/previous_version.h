// The update check: does the current directory hold one of the earlier versions that the
// version table accepts?
#pragma once

// True when a version group matched; leaves the label of the last group reached in versionLabel.
bool findPreviousVersion();
