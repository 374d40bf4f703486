// The library that the dynamic-loading tests load: two entry points and a
// data symbol.
extern "C" {
int qemos_test_add(int a, int b) { return a + b; }
int qemos_test_twice(int a) { return 2 * a; }
int qemos_test_value = 42;
}
