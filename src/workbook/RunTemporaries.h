#pragma once
#include <functional>
#include <string>

// The temporary folders and files of a save carry the id of the process that made them:
// "kolmaro-workbook-<pid>-XXXXXX" folders in the temporary folder and "NAME.kolmaro-<pid>-XXXXXX"
// files beside the target NAME. A run killed outright cannot remove its own; the next run removes
// those of runs that have ended, and nothing else.
namespace kolmaro::automation {

// Makes a run folder that only this user can enter in `parent`; its path, or "" with errno set.
std::string MakeRunFolder(const std::string& parent);

// Creates an empty run file beside `target` with the permissions a new file gets (the umask
// decides); its path, or "" with errno set. `claim` is told each name just before it is tried,
// so that a signal in between finds the file already kept for removal.
std::string CreateRunFileBeside(const std::string& target,
                                const std::function<void(const std::string&)>& claim = {});

// Removes the run folders in `parent`, with the files in them, that this user's ended processes
// left.
void RemoveEndedRunFolders(const std::string& parent);

// Removes the run files in `folder` that this user's ended processes left.
void RemoveEndedRunFiles(const std::string& folder);

} // namespace kolmaro::automation
