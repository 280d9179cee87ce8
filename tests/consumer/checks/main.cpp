// The program whose build checks the shaders; it needs nothing of them.
int main()
{
    return 0;
}
