// Services that engine start-up and shut-down start and end at fixed places
// in their order but that this program does not use (idle_services.cpp).
#pragma once

namespace tesra::services {

void BuildMovieColourTables();
void EndDirectSound();
void EndNetworking();
void PrepareModelService();
void EndModelService();
void InitialiseTextInputBuffer();
void DeleteSoftImageHandles();

}  // namespace tesra::services
