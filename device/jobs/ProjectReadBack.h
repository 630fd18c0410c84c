#pragma once
// Hands a read-back over to the project file: the open-project test, its
// close question, the interpretation of the read image and the finishing
// step of a read project.
class TFlashIO;
class TProject;

void ConnectReadBackToProject(TFlashIO &jobs, TProject &project);
