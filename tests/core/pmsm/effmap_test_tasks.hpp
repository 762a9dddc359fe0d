#pragma once
// Stand-in pool tasks of the efficiency-map tests, registered in main so that the test
// binary re-run as a worker knows them: "effmap_test_chunk" solves its chunk's points on
// an analytic machine of its own (all_data "effmap_test": "drop" leaves the first point
// out, "fail" fails the chunk, "sleep" makes a "femm_eff_" folder and waits);
// "effmap_test_engine_chunk" is the real point worker whose chunk holding cell (0, 0) fails.
namespace efftest {

void register_effmap_test_tasks();

}  // namespace efftest
