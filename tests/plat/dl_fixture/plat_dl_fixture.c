/* Loaded by the plat dynamic-loading tests: one symbol with a known answer. */
int plat_fixture_answer(void);
int plat_fixture_answer(void)
{
    return 4242;
}
